#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpus of each fuzz target into fuzz/corpus/<target>/.

The seeds are the fixtures of the tests: the bundled example's settings
and user texts, the listings and user directory its stand-in post office
writes, and the malformed inputs the hardening tests use. Run it from the
project's top folder after a build (it runs the example once):

    python3 fuzz/make_seeds.py build
"""
import os
import shutil
import subprocess
import sys
import tempfile

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")


def example_run():
    work = tempfile.mkdtemp()
    shutil.copytree(os.path.join(top, "example"), work, dirs_exist_ok=True)
    env = dict(os.environ, COMSPEC="",
               PATH=os.path.join(build, "postoffice") + os.pathsep + os.environ["PATH"])
    subprocess.run([os.path.join(build, "korvel"), "/ALL", "/M", "/T"], cwd=work, env=env,
                   stdout=subprocess.DEVNULL, check=True)
    files = {}
    for name in os.listdir(work):
        path = os.path.join(work, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files[name] = f.read()
    shutil.rmtree(work)
    return files


def part(data):
    """One piece for FuzzedDataProvider.ConsumeRandomLengthString."""
    return data.replace(b"\\", b"\\\\") + b"\\n"


def write(target, name, data):
    folder = os.path.join(top, "fuzz", "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


files = example_run()
ini = files["POSTKEEP.INI"]
lf_ini = ini.replace(b"\r\n", b"\n")
joined_ini = ini.replace(b"CCDATA\r\n", b"CCDATA\n", 1)
substring_ini = ini + b"POPASS = TopsecretPOPATH\r\n"
listings = {"size": files["MESSAGE.TMP"], "msglog": files["MSGLOG.TMP"],
            "trash": files["TRASHLOG.TMP"]}
names = files["NAMES.TMP"]
lf_names = b"Name: Bartholomew-Castellan, Leo\nInclude: POSTKEEP.INI\r\n" + names

for number in [b"2000", b" 1 234", b"&HFFFF", b"12.5%", b"2E3", b"-3.5", b"40000", b"1E400",
               b"9999999999", b"&O777777777777"]:
    write("numbers", number.decode().strip().replace("%", "pct").replace(" ", "_"), number)

for name, data in listings.items():
    write("read_line", name, b"\0" + data)
write("read_line", "lf_only", b"\0" + lf_ini)
write("read_line", "ctrl_z", b"\0A\r\n\x1aB\r\n")
write("read_line", "long_line", b"\0" + b"N" * 40000 + b"\r\nshort\r\n")

for name, data in [("example", ini), ("lf_only", lf_ini), ("joined", joined_ini),
                   ("substring", substring_ini)]:
    write("settings", name, data)

# Integers and booleans are taken from the input's end, last byte first.
for check, key in enumerate(["size", "msglog", "trash"]):
    for names_name, directory in [("names", names), ("lf_names", lf_names)]:
        for behaviour in range(4 if check else 1):
            write("checks", key + "_" + names_name + "_" + str(behaviour),
                  part(b"10") + part(b" 7") + part(b"Top secret") + part(directory) +
                  listings[key] + bytes([0, 0, 0x07, 0xD0, 0, 0, behaviour, 0, 0, 1, check]))

for tail, data, typed in [(b"/ALL /M /T", ini, 0), (b"/ALL /D", lf_ini, 0),
                          (b"/M", substring_ini, 1), (b"/C", joined_ini, 0), (b"/P", ini, 0)]:
    for behaviours in [0, 0x55555555, 0xAAAAAAAA, 0xFFFFFFFF]:
        write("run", tail.decode().replace("/", "").replace(" ", "_") + "_%08X" % behaviours,
              part(tail) + part(b"EXAMPLE") + part(b"Pass1") + part(data.split(b"POPASS")[0]) +
              part(lf_names) + part(listings["size"]) + part(listings["msglog"]) +
              listings["trash"] + behaviours.to_bytes(4, "little") +
              bytes([1, behaviours & 1, typed, 0, 0, 1]))

for pattern, name, line in [(b"********b.X", b"a" * 40 + b".X", b"DEL ********b.X"),
                            (b"*.TMP", b"names.tmp", b"CHKSTAT A B C MESSAGES/ALL > MESSAGE.TMP"),
                            (b"FILE?.TXT", b"FILE.TXT", b"IF EXIST CCMAIL.EXP DEL CCMAIL.EXP > NUL")]:
    write("interpreter", name.decode()[:20], part(pattern) + part(name) + line)
