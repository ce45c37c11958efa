#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What the IMAP programs cost, each against its floor in one run:

  - on Cyrus (unpacked as the tests unpack it, KORVEL_CYRUS_ROOT) with
    USERS mailboxes: CHKSTAT MESSAGES/ALL (the administrator's one LIST),
    and the age requests with 1 and 16 connections;
  - on a Dovecot of its own with the same users: the same requests of
    the IMAP programs (a session a user) against the doveadm programs on
    the same store, as a ratio;
  - IMPORT of one warning by LMTP, against its floor: one program start
    (IMPORT --version), one check of the secret (korvel-floor crypt) and
    one LMTP transaction on its own; and IMPORT by doveadm save beside it.

    python3 bench/imap_bench.py [--users 1000] [--imports 50]

It builds into build-bench/ (BUILD) as bench/run.sh does.
"""
import argparse
import os
import socket
import statistics
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD", os.path.join(TOP, "build-bench"))
os.environ["KORVEL_BUILD"] = BUILD
sys.path.insert(0, os.path.join(TOP, "tests", "imap"))
sys.path.insert(0, os.path.join(TOP, "tests", "maildir"))
import dovecot_support  # noqa: E402
from imap_support import (DOMAIN, PASSWORD, Cyrus, Scratch, Store, imap_date,  # noqa: E402
                          message)

WARNING = ("Message: \r\nFrom: Trash Folder Date Checker\r\nTo: %s\r\n"
           "Subject:1  old messages in your Trash Folder, 10 days is the limit.\r\n"
           "Contents:\r\n    old mail\r\n")


def timed(command, cwd, runs=1):
    walls = []
    for _ in range(runs):
        started = time.perf_counter()
        result = subprocess.run(command, cwd=cwd, capture_output=True)
        walls.append(time.perf_counter() - started)
        if result.returncode not in (0,):
            raise RuntimeError("%s: %s" % (command, result.stderr.decode(errors="replace")))
    return statistics.median(walls)


def fill(session_of, logins):
    for login in logins:
        session = session_of(login)
        for folder in ("Sent", "Trash"):
            session.create(folder)  # where it is there already, a NO and no matter
        for number, (folder, days) in enumerate((("INBOX", 0), ("Sent", 30), ("Sent", 1),
                                                 ("Trash", 20))):
            session.append(folder, "(\\Seen)", imap_date(days), message(login, str(number), 2000))
        session.logout()


def lmtp_transaction(path, login):
    """One LMTP transaction on its own, as the floor of a delivery."""
    with socket.socket(socket.AF_UNIX) as connection:
        connection.connect(path)
        stream = connection.makefile("rwb")

        def reply():
            while True:
                line = stream.readline()
                if line[3:4] != b"-":
                    return line
        started = time.perf_counter()
        reply()
        for command in (b"LHLO bench", b"MAIL FROM:<postmaster@%s>" % DOMAIN.encode(),
                        b"RCPT TO:<%s>" % login.encode(), b"DATA"):
            stream.write(command + b"\r\n")
            stream.flush()
            reply()
        stream.write(b"Subject: floor\r\n\r\nfloor\r\n.\r\nQUIT\r\n")
        stream.flush()
        reply()
        reply()
        return time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--users", type=int, default=1000)
    parser.add_argument("--imports", type=int, default=50)
    options = parser.parse_args()
    subprocess.run(["cmake", "-S", TOP, "-B", BUILD, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DKORVEL_BENCH=ON", "-DKORVEL_TESTS=OFF"], check=True, capture_output=True)
    subprocess.run(["cmake", "--build", BUILD, "-j", "8"], check=True, capture_output=True)
    logins = ["user%05d" % i for i in range(options.users)]
    programs = os.path.join(BUILD, "imap")
    with Scratch() as scratch:
        cyrus = Cyrus(os.path.join(scratch, "cyrus"), logins)
        try:
            admin = cyrus.session()
            for login in logins:
                for folder in ("", "/Sent", "/Trash"):
                    admin.create("user/%s%s" % (login, folder))
            admin.logout()
            started = time.perf_counter()
            fill(cyrus.session, logins)
            print("Cyrus: %d users filled in %.1f s" % (len(logins), time.perf_counter() - started))
            for connections in (1, 16):
                store = Store(os.path.join(scratch, "cyrus-%d" % connections), cyrus.url(),
                              settings="connections = %d\nlmtp = %s\n" % (connections, cyrus.lmtp))
                for request in ("MESSAGES/ALL", "MESSAGES/MSGLOG/DAYS/10",
                                "MESSAGES/TRASHFOLD/DAYS/10"):
                    if request == "MESSAGES/ALL" and connections != 1:
                        continue
                    wall = timed([os.path.join(programs, "CHKSTAT.EXE"), DOMAIN.upper(),
                                  PASSWORD.upper(), store.root.upper(), request], store.root)
                    print("Cyrus %5d users %-28s %2d connection(s)  %6.2f s  %5.2f ms a user"
                          % (len(logins), request, connections, wall, 1000 * wall / len(logins)))
            # IMPORT by LMTP against its floor.
            store = Store(os.path.join(scratch, "import"), cyrus.url(),
                          settings="lmtp = %s\n" % cyrus.lmtp)
            with open(os.path.join(store.root, "TRSHLOG.RPT"), "w", newline="") as file:
                file.write(WARNING % logins[0])
            # The EXPORT korvel begins every run with writes the recipients'
            # index IMPORT finds its names in.
            timed([os.path.join(programs, "EXPORT.EXE"), DOMAIN.upper(), PASSWORD.upper(),
                   store.root.upper(), "@NAMES.TMP", "DIRECTORY/LL/LR"], store.root)
            importing = timed([os.path.join(programs, "IMPORT.EXE"), DOMAIN.upper(),
                               PASSWORD.upper(), store.root.upper(), "@TRSHLOG.RPT"], store.root,
                              options.imports)
            start = timed([os.path.join(programs, "IMPORT.EXE"), "--version"], store.root,
                          options.imports)
            crypt_runs = 20
            crypt = timed([os.path.join(BUILD, "korvel-floor"), "crypt",
                           os.path.join(store.root, "korvel-imap.secret"), str(crypt_runs)],
                          store.root) / crypt_runs
            transaction = statistics.median(lmtp_transaction(cyrus.lmtp, logins[1])
                                            for _ in range(options.imports))
            floor = start + crypt + transaction
            print("IMPORT by LMTP (Cyrus): %.2f ms; floor %.2f ms (start %.2f, secret %.2f, "
                  "LMTP %.2f): %.2f times" % (1000 * importing, 1000 * floor, 1000 * start,
                                             1000 * crypt, 1000 * transaction, importing / floor))
        finally:
            cyrus.stop()
        if not os.path.exists(dovecot_support.DOVEADM):
            return
        sys.path.insert(0, os.path.join(TOP, "tests", "imap"))
        from dovecot_test import Dovecot  # noqa: E402
        people = [(login, "") for login in logins]
        import dovecot_test
        dovecot_test.USERS = people
        server = Dovecot(os.path.join(scratch, "dovecot"))
        try:
            fill(server.session, logins)
            imap = Store(os.path.join(scratch, "dovecot-imap"), "imap://127.0.0.1:%d" % server.port,
                         admin="korvel", settings="users = passwd %s\nas_user = master\n"
                         "connections = 16\nlmtp = %s\n" % (server.users_file, server.lmtp))
            doveadm = os.path.join(scratch, "dovecot-doveadm")
            os.makedirs(doveadm)
            with open(os.path.join(doveadm, "korvel-doveadm.conf"), "w") as file:
                file.write("domain = %s\ndoveadm = %s -c %s\n"
                           % (DOMAIN, dovecot_support.DOVEADM, server.config))
            subprocess.run([os.path.join(BUILD, "maildir", "korvel-maildir-secret"),
                            os.path.join(doveadm, "korvel-doveadm.secret")],
                           input=PASSWORD.upper() + "\n", text=True, check=True)
            for request in ("MESSAGES/ALL", "MESSAGES/MSGLOG/DAYS/10"):
                by_imap = timed([os.path.join(programs, "CHKSTAT.EXE"), DOMAIN.upper(),
                                 PASSWORD.upper(), imap.root.upper(), request], imap.root)
                by_doveadm = timed([os.path.join(BUILD, "doveadm", "CHKSTAT.EXE"), DOMAIN.upper(),
                                    PASSWORD.upper(), doveadm.upper(), request], doveadm)
                print("Dovecot %5d users %-24s IMAP (16) %6.2f s  doveadm %6.2f s  %5.1f times"
                      % (len(logins), request, by_imap, by_doveadm, by_imap / by_doveadm))
            for name, root in (("LMTP", imap.root), ("doveadm save", doveadm)):
                with open(os.path.join(root, "TRSHLOG.RPT"), "w", newline="") as file:
                    file.write(WARNING % logins[0])
                store_programs = programs if root == imap.root else os.path.join(BUILD, "doveadm")
                wall = timed([os.path.join(store_programs, "IMPORT.EXE"), DOMAIN.upper(),
                              PASSWORD.upper(), root.upper(), "@TRSHLOG.RPT"], root,
                             options.imports)
                print("Dovecot IMPORT by %-13s %.2f ms" % (name, 1000 * wall))
        finally:
            server.stop()


if __name__ == "__main__":
    main()
