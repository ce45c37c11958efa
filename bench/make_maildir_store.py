#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes a Maildir store of N users for the benchmarks: the settings, a
passwd-file, the secret of the password BENCH, and for each user a
Maildir with Sent and Trash folders and four messages (two in the INBOX,
one read, one new; one in Sent; one in Trash), named as Dovecot names
them. Each file is a message Dovecot can read, exactly as long as its
name's S= size says, and no two files of one Maildir share a base name,
so that the same store serves the Maildir and the doveadm benchmarks.

    make_maildir_store.py N DIRECTORY SECRET-PROGRAM [--over PERCENT]
                          [--users-only]

Without --over every third user's Trash message is old (40 days). With
--over PERCENT, PERCENT of the users are over each of korvel's limits
(MailBoxSizeLimit = 50 KBytes, MsgLogDays = TrashDays = 30): one user in
100 / PERCENT holds a 60,000-byte message, the next an old Sent message,
the one after an old Trash message. With --users-only only the settings,
the passwd-file and the secret are made: every user is listed, with an
empty mailbox.
"""
import argparse
import os
import subprocess
import time


def message(size, number):
    """An Internet message of exactly `size` bytes (LF line ends)."""
    head = ("From: Bench Sender <sender@bench.example>\n"
            "To: user@bench.example\n"
            "Subject: bench message %d\n"
            "Date: Thu, 01 Jan 2026 00:00:00 +0000\n"
            "Message-ID: <%d@bench.example>\n\n" % (number, number)).encode()
    line = b"x" * 75 + b"\n"
    body_size = size - len(head)
    body = line * (body_size // len(line))
    rest = body_size - len(body)
    if rest > 0:
        body += b"y" * (rest - 1) + b"\n"
    data = head + body
    assert len(data) == size
    return data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("count", type=int)
    parser.add_argument("root")
    parser.add_argument("secret_program")
    parser.add_argument("--over", type=float, default=0)
    parser.add_argument("--users-only", action="store_true")
    args = parser.parse_args()
    count, root = args.count, args.root
    os.makedirs(root)
    with open(os.path.join(root, "korvel-maildir.conf"), "w") as file:
        file.write("domain = bench.example\n")
    with open(os.path.join(root, "users"), "w") as file:
        for i in range(count):
            file.write("user%06d:{PLAIN}x:::Bench User %06d::\n" % (i, i))
    subprocess.run([args.secret_program, os.path.join(root, "korvel-maildir.secret")],
                   input=b"BENCH\n", check=True)
    if args.users_only:
        return
    now = int(time.time())
    old = now - 40 * 86400
    every = int(round(100 / args.over)) if args.over > 0 else 0
    contents = {}
    for i in range(count):
        maildir = os.path.join(root, "user%06d" % i, "Maildir")
        for folder in ("", ".Sent", ".Trash"):
            for part in ("tmp", "new", "cur"):
                os.makedirs(os.path.join(maildir, folder, part))
        place = i % every if every else -1
        inbox = 60000 if place == 0 else 2000 + i % 5000
        sent_when = old if place == 1 else now - 86400
        trash_old = place == 2 if every else i % 3 == 0
        for k, (folder, part, size, when) in enumerate((
                ("", "cur", inbox, now),
                ("", "new", 3000, now),
                (".Sent", "cur", 1500, sent_when),
                (".Trash", "cur", 1200, old if trash_old else now))):
            name = "%d.M%dP%d.bench,S=%d%s" % (when, i, k, size, ":2,S" if part == "cur" else "")
            path = os.path.join(maildir, folder, part, name)
            if size not in contents:
                contents[size] = message(size, size)
            with open(path, "wb") as file:
                file.write(contents[size])
            os.utime(path, (when, when))


main()
