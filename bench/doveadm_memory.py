#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The doveadm programs' memory as the users grow: the peak of CHKSTAT
MESSAGES/ALL and of EXPORT at two numbers of users, and its slope in bytes
a user, with full names from a passwd-file and without.

What doveadm answers does not change what the programs hold, so a small
script stands in for it here, answering `user '*'` and `mailbox status -A`
for N users at once (doveadm_bench.py measures against a real Dovecot,
whose start and indexing take minutes at these sizes).

    python3 bench/doveadm_memory.py [--sizes 100000,1000000]

It builds into build-bench/ (BUILD) as bench/run.sh does.
"""
import argparse
import os
import shutil
import subprocess
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD", os.path.join(TOP, "build-bench"))
MEASURE = os.path.join(BUILD, "korvel-measure")
ANSWERS = r"""#!/bin/sh
# doveadm's answers for $USERS users of example.org, two folders each.
case "$*" in
  "user *") seq -f "u%07g@example.org" 0 $((USERS - 1)) ;;
  *"mailbox status"*)
    printf 'username\tmailbox\tmessages\tvsize\n'
    seq -f "u%07g@example.org" 0 $((USERS - 1)) |
      awk '{ printf "%s\tINBOX\t3\t3000\n%s\tSent\t1\t1000\n", $1, $1 }' ;;
  *) echo "doveadm stand-in: $*" >&2; exit 64 ;;
esac
"""


def peak_kb(command, cwd, users):
    out = subprocess.run([MEASURE] + command, cwd=cwd, check=True, capture_output=True, text=True,
                         env=dict(os.environ, USERS=str(users))).stdout
    return int(dict(item.split("=", 1) for item in out.split())["peak_kb"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", type=lambda text: [int(n) for n in text.split(",")],
                        default=[100000, 1000000])
    args = parser.parse_args()
    subprocess.run(["cmake", "-S", TOP, "-B", BUILD, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DKORVEL_BENCH=ON", "-DKORVEL_TESTS=OFF"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", "8"], check=True, stdout=subprocess.DEVNULL)
    scratch = tempfile.mkdtemp(dir=os.environ.get("TMPDIR", "/var/tmp"))
    try:
        answers = os.path.join(scratch, "doveadm")
        with open(answers, "w") as file:
            file.write(ANSWERS)
        os.chmod(answers, 0o755)
        for names in (False, True):
            peaks = {}
            for users in args.sizes:
                store = os.path.join(scratch, "store-%d" % users)
                shutil.rmtree(store, ignore_errors=True)
                os.makedirs(store)
                with open(os.path.join(store, "korvel-doveadm.conf"), "w") as file:
                    file.write("domain = example.org\ntimeout = 600\ndoveadm = %s\n%s"
                               % (answers, "passwd = users\n" if names else ""))
                if names:
                    with open(os.path.join(store, "users"), "w") as file:
                        for i in range(users):
                            file.write("u%07d@example.org:{PLAIN}x:::Bench User %07d::\n" % (i, i))
                subprocess.run([os.path.join(BUILD, "maildir", "korvel-maildir-secret"),
                                os.path.join(store, "korvel-doveadm.secret")], input=b"BENCH\n",
                               check=True)
                programs = os.path.join(BUILD, "doveadm")
                chkstat = peak_kb([os.path.join(programs, "CHKSTAT.EXE"), "EXAMPLE.ORG", "BENCH",
                                   store, "MESSAGES/ALL"], scratch, users)
                export = peak_kb([os.path.join(programs, "EXPORT.EXE"), "EXAMPLE.ORG", "BENCH",
                                  store, "@NAMES.TMP", "DIRECTORY/LL/LR"], scratch, users)
                peaks[users] = (chkstat, export)
                print("doveadm %s %-8d CHKSTAT peak %8d KB  EXPORT peak %8d KB"
                      % ("names  " if names else "logins ", users, chkstat, export))
            low, high = min(peaks), max(peaks)
            for k, program in enumerate(("CHKSTAT", "EXPORT")):
                print("doveadm %s slope %s %d..%d users: %6.1f bytes a user"
                      % ("names  " if names else "logins ", program, low, high,
                         1024 * (peaks[high][k] - peaks[low][k]) / (high - low)))
    finally:
        shutil.rmtree(scratch)


main()
