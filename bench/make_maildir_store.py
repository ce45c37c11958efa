#!/usr/bin/env python3
"""Makes a Maildir store of N users for the benchmarks: the settings, a
passwd-file, the secret of the password BENCH, and for each user a
Maildir with Sent and Trash folders and four messages (two in the INBOX,
one read, one new; one in Sent; one in Trash, every third user's old),
named as Dovecot names them, with S= sizes.

    make_maildir_store.py N DIRECTORY SECRET-PROGRAM
"""
import os
import subprocess
import sys
import time


def main():
    count, root, secret_program = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    os.makedirs(root)
    with open(os.path.join(root, "korvel-maildir.conf"), "w") as file:
        file.write("domain = bench.example\n")
    with open(os.path.join(root, "users"), "w") as file:
        for i in range(count):
            file.write("user%06d:{PLAIN}x:::Bench User %06d::\n" % (i, i))
    subprocess.run([secret_program, os.path.join(root, "korvel-maildir.secret")], input=b"BENCH\n",
                   check=True)
    now = int(time.time())
    for i in range(count):
        maildir = os.path.join(root, "user%06d" % i, "Maildir")
        for folder in ("", ".Sent", ".Trash"):
            for part in ("tmp", "new", "cur"):
                os.makedirs(os.path.join(maildir, folder, part))
        old = now - 40 * 86400
        for folder, part, size, when in (("", "cur", 2000 + i % 5000, now),
                                         ("", "new", 3000, now),
                                         (".Sent", "cur", 1500, now - 86400),
                                         (".Trash", "cur", 1200, old if i % 3 == 0 else now)):
            name = "%d.M%dP%d.bench,S=%d%s" % (when, i, i, size, ":2,S" if part == "cur" else "")
            path = os.path.join(maildir, folder, part, name)
            with open(path, "wb") as file:
                file.write(b"x" * 64)
            os.utime(path, (when, when))


main()
