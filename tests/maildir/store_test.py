# SPDX-License-Identifier: MIT
"""The Maildir programs on stores made on the disk: what they list, what
they deliver, and what they do with a store that is not as it should be."""

import email
import email.policy
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from maildir_support import (BUILD, DAY, PASSWORD, Scratch, Store, postkeep, program,  # noqa: E402
                             run_korvel, run_program, work_directory)

USERS = [
    "postmaster:{PLAIN}p:::Postmaster::",
    "tam:{PLAIN}t:::Tam Oakhurst::",
    "alexandra:{PLAIN}a:::Alexandra Featherstonehaugh-Smythe::",
    "j1:{PLAIN}j:::John Smith::",
    "j2:{PLAIN}j:::John Smith::",
    "bob:{PLAIN}b:::::",
]


def rows(listing):
    """The rows of a listing between its rule and its Subtotal, as
    (name, numbers)."""
    lines = listing.decode("cp437").split("\r\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("-----")) + 1
    result = []
    for line in lines[start:]:
        if not line.strip():
            continue
        result.append((line[:20].strip(), [int(word) for word in line[20:].split()]))
        if line.startswith("Subtotal"):
            break
    return result


def read_file(path):
    with open(path, "rb") as file:
        return file.read()


def parse(message_bytes):
    return email.message_from_bytes(message_bytes, policy=email.policy.default)


class Listings(unittest.TestCase):
    def test_each_mailbox_is_listed_with_its_messages_over_all_folders(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=USERS)
            store.message("tam", size=1000)
            store.message("tam", size=2500, sized_name=False, where="new")
            store.message("tam", "Sent", size=300)
            store.message("tam", "Trash", size=400)
            store.message("tam", "Archive.2024", size=50)
            hidden = os.path.join(store.maildir("tam"), "cur", ".hidden")
            open(hidden, "w").close()
            store.message("alexandra", size=5000)
            os.makedirs(os.path.join(store.maildir("bob"), ".notafolder"))
            result = run_program("CHKSTAT", store, "MESSAGES/ALL")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stderr, b"")
            self.assertTrue(result.stdout.startswith(
                b"CHKSTAT 5.0  Mailbox statistics of post office example.org\r\n\r\n"
                b"Mailbox Name         Messages      Not Shared         Shared      Total\r\n"))
            self.assertEqual(rows(result.stdout), [
                ("Postmaster", [0, 0, 0, 0]),
                ("Tam Oakhurst", [5, 4250, 0, 4250]),
                ("Alexandra Feathersto", [1, 5000, 0, 5000]),
                ("j1", [0, 0, 0, 0]), ("j2", [0, 0, 0, 0]), ("bob", [0, 0, 0, 0]),
                ("Subtotal", [6, 9250, 0, 9250])])
            self.assertTrue(result.stdout.endswith(b"6 mailboxes listed\r\n"))

    def test_old_messages_are_those_modified_before_the_days(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=USERS[:3],
                          settings="sent = Sent Items, Sent\ntrash = Deleted Items\n")
            store.message("tam", "Sent", size=100, days_old=11)
            store.message("tam", "Sent", size=100, days_old=9)
            store.message("tam", "Sent Items", size=100, days_old=30)  # the first name wins
            store.message("tam", "Deleted Items", size=200, days_old=40)
            store.message("tam", "Trash", size=200, days_old=40)  # not the Trash folder here
            store.message("alexandra", "Sent", size=100, days_old=10.01)
            store.message("alexandra", "Sent", size=100, days_old=9.99)
            msglog = run_program("CHKSTAT", store, "MESSAGES/MSGLOG/DAYS/10")
            trash = run_program("CHKSTAT", store, "MESSAGES/TRASHFOLD/DAYS/", "10")
            self.assertEqual((msglog.returncode, trash.returncode), (0, 0))
            self.assertIn(b"Message Log folders of post office example.org, messages older than "
                          b"10 days\r\n", msglog.stdout)
            self.assertEqual(rows(msglog.stdout), [
                ("Postmaster", [0, 0, 0, 0]), ("Tam Oakhurst", [1, 0, 100, 1]),
                ("Alexandra Feathersto", [2, 1, 200, 1]), ("Subtotal", [3, 1, 300, 2])])
            self.assertEqual(rows(trash.stdout)[1], ("Tam Oakhurst", [1, 0, 200, 1]))
            bad = run_program("CHKSTAT", store, "MESSAGES/MSGLOG/DAYS/ten")
            self.assertEqual((bad.returncode, bad.stdout), (1, b""))
            self.assertIn(b"unknown request", bad.stderr)

    def test_the_fs_layout_and_maildirs_in_the_homes(self):
        with Scratch() as scratch:
            homes = os.path.join(scratch, "home")
            store = Store(os.path.join(scratch, "store"), settings="layout = fs\nmail = %h/Mail\n",
                          users=["tam:x:::Tam Oakhurst:%s/tam::" % homes])
            mail = os.path.join(homes, "tam", "Mail")
            for folder in ("", "Sent", "Archive/2024"):
                for part in ("tmp", "new", "cur"):
                    os.makedirs(os.path.join(mail, folder, part))
            for folder, size, days in (("", 100, 0), ("Sent", 200, 30), ("Archive/2024", 400, 0)):
                path = os.path.join(mail, folder, "cur", "1.M%dP1.h,S=%d:2,S" % (size, size))
                with open(path, "wb") as file:
                    file.write(b"x" * size)
                os.utime(path, (time.time() - days * DAY,) * 2)
            result = run_program("CHKSTAT", store, "MESSAGES/ALL")
            self.assertEqual(rows(result.stdout)[0], ("Tam Oakhurst", [3, 700, 0, 700]),
                             result.stderr)
            result = run_program("CHKSTAT", store, "MESSAGES/MSGLOG/DAYS/10")
            self.assertEqual(rows(result.stdout)[0], ("Tam Oakhurst", [1, 0, 200, 1]),
                             result.stderr)

    def test_export_writes_the_names_korvel_looks_up(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=USERS)
            result = run_program("EXPORT", store, "@NAMES.TMP", "DIRECTORY/LL/LR", cwd=scratch)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(scratch, "NAMES.TMP"), "rb") as file:
                names = [line[6:] for line in file.read().split(b"\r\n")
                         if line.startswith(b"Name: ")]
            self.assertEqual(names, [b"Postmaster", b"Tam Oakhurst",
                                     b"Alexandra Featherstonehaugh-Smythe", b"j1", b"j2", b"bob"])


class Refusals(unittest.TestCase):
    def assertRefused(self, result, words):
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"", "no listing row")
        self.assertIn(words, result.stderr)

    def test_a_wrong_password_or_domain_lists_nothing(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=USERS)
            for arguments in ({"password": "wrong"}, {"domain": "example.net"}):
                for name in ("CHKSTAT", "EXPORT", "IMPORT"):
                    result = run_program(name, store, "MESSAGES/ALL", **arguments)
                    self.assertRefused(result, b"invalid post office name or password")

    def test_a_secret_made_by_doveadm_pw_opens_the_store(self):
        doveadm = shutil.which("doveadm") or "/usr/bin/doveadm"
        if not os.access(doveadm, os.X_OK):
            self.skipTest("no doveadm")
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=USERS)
            for scheme in ("SHA512-CRYPT", "BLF-CRYPT"):
                made = subprocess.run([doveadm, "pw", "-s", scheme, "-p", PASSWORD.upper()],
                                      capture_output=True, text=True, check=True).stdout
                self.assertTrue(made.startswith("{%s}" % scheme), made)
                store.write("korvel-maildir.secret", made, mode=0o600)
                result = run_program("CHKSTAT", store, "MESSAGES/ALL")
                self.assertEqual(result.returncode, 0, (scheme, result.stderr))
                self.assertRefused(run_program("CHKSTAT", store, "MESSAGES/ALL", password="wrong"),
                                   b"invalid post office name or password")

    def test_a_secret_others_may_read_or_that_is_a_link_is_refused(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=USERS)
            os.chmod(store.path("korvel-maildir.secret"), 0o640)
            self.assertRefused(run_program("CHKSTAT", store, "MESSAGES/ALL"),
                               b"may be read or changed by others")
            os.chmod(store.path("korvel-maildir.secret"), 0o600)
            os.rename(store.path("korvel-maildir.secret"), os.path.join(scratch, "elsewhere"))
            os.symlink(os.path.join(scratch, "elsewhere"), store.path("korvel-maildir.secret"))
            self.assertRefused(run_program("CHKSTAT", store, "MESSAGES/ALL"),
                               b"missing or not an ordinary file")
            with open(os.path.join(scratch, "elsewhere")) as file:
                self.assertNotIn(b"xample", file.read().encode())

    def test_settings_or_users_that_others_may_change_are_refused(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=USERS)
            for name in ("korvel-maildir.conf", "users"):
                os.chmod(store.path(name), 0o664)
                self.assertRefused(run_program("IMPORT", store, "@X"), b"may be changed by others")
                os.chmod(store.path(name), 0o644)
            self.assertEqual(run_program("CHKSTAT", store, "MESSAGES/ALL").returncode, 0)

    def test_no_store_or_no_user_directory_is_said_so(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=USERS)
            os.remove(store.path("users"))
            self.assertRefused(run_program("CHKSTAT", store, "MESSAGES/ALL"),
                               b"the user directory cannot be read")
            os.remove(store.path("korvel-maildir.conf"))
            self.assertRefused(run_program("CHKSTAT", store, "MESSAGES/ALL"), b"no Maildir store")


class BadStore(unittest.TestCase):
    def test_names_outside_the_maildir_rules_are_counted_and_named(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=USERS[1:2])
            cur, new = (os.path.join(store.maildir("tam"), part) for part in ("cur", "new"))
            for folder, name, size in ((cur, "1.M1P1.host,S=100:2,S", 100),
                                       (cur, "2.M2P2.host,S=50", 50),
                                       (new, "3.M3P3.host,S=70:2,", 70),
                                       (new, "4.M4P4.host,S=abc", 30)):
                with open(os.path.join(folder, name), "wb") as file:
                    file.write(b"x" * size)
            result = run_program("CHKSTAT", store, "MESSAGES/ALL")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(rows(result.stdout)[0], ("Tam Oakhurst", [4, 250, 0, 250]))
            lines = result.stderr.decode().splitlines()
            self.assertEqual(len(lines), 3, lines)
            for name in ("2.M2P2.host,S=50:", "3.M3P3.host,S=70:2,:", "4.M4P4.host,S=abc:"):
                self.assertTrue(any(name + " a name outside the Maildir rules, counted" in line
                                    for line in lines), (name, lines))

    def test_a_broken_maildir_is_left_out_and_named(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=USERS[:3])
            store.message("tam", size=100)
            os.rmdir(store.path("tam", "Maildir", "tmp"))
            os.symlink(os.path.join(scratch, "elsewhere"), store.path("tam", "Maildir", "tmp"))
            os.makedirs(os.path.join(scratch, "outside", "Maildir", "cur"))
            os.makedirs(os.path.join(scratch, "outside", "Maildir", "new"))
            os.makedirs(os.path.join(scratch, "outside", "Maildir", "tmp"))
            os.symlink(os.path.join(scratch, "outside"), store.path("alexandra"))
            result = run_program("CHKSTAT", store, "MESSAGES/ALL")
            self.assertEqual(result.returncode, 1)
            self.assertEqual(rows(result.stdout), [("Postmaster", [0, 0, 0, 0]),
                                                   ("Subtotal", [0, 0, 0, 0])])
            self.assertIn(b"tam/Maildir/tmp: a link, not followed", result.stderr)
            self.assertIn(b"store/alexandra: a link, not followed", result.stderr)
            self.assertIn(b"the mailbox of tam is left out of the listing", result.stderr)

    def test_a_mailbox_no_message_reached_yet_is_an_empty_one(self):
        """No home yet, a Maildir of Dovecot's index files alone, a Maildir
        short of tmp/: listed with what it holds, no problem; IMPORT makes
        the Maildir whole."""
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=USERS[:3])
            for login in ("postmaster", "tam"):
                os.makedirs(store.path(login, "Maildir"))
                with open(store.path(login, "Maildir", "dovecot.list.index.log"), "wb") as file:
                    file.write(b"\x01\x02")
            store.message("alexandra", size=100)
            store.maildir("alexandra", "Sent")
            os.rmdir(store.path("alexandra", "Maildir", "tmp"))
            for request in ("MESSAGES/ALL", "MESSAGES/MSGLOG/DAYS/10"):
                result = run_program("CHKSTAT", store, request)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
            result = run_program("CHKSTAT", store, "MESSAGES/ALL")
            self.assertEqual([name for name, _ in rows(result.stdout)],
                             ["Postmaster", "Tam Oakhurst", "Alexandra Featherstonehaugh-Smythe"[:20],
                              "Subtotal"])
            self.assertEqual(rows(result.stdout)[1][1], [0, 0, 0, 0])
            with open(os.path.join(scratch, "KV.RPT"), "w", newline="") as file:
                file.write(message_file("tam", "alexandra"))
            result = run_program("IMPORT", store, "@KV.RPT", cwd=scratch)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(len(store.delivered("tam")), 1)
            self.assertEqual(len(store.delivered("alexandra")), 1)
            for part in ("tmp", "new", "cur"):
                self.assertTrue(os.path.isdir(store.path("tam", "Maildir", part)))

    def test_entries_that_are_no_messages_are_named_and_not_counted(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=USERS[1:2])
            store.message("tam", size=100)
            cur = os.path.join(store.maildir("tam"), "cur")
            os.mkdir(os.path.join(cur, "a-directory"))
            os.mkfifo(os.path.join(cur, "a-pipe"))
            with open(os.path.join(scratch, "secret.txt"), "w") as file:
                file.write("y" * 700)
            os.symlink(os.path.join(scratch, "secret.txt"), os.path.join(cur, "a-link"))
            os.symlink(store.message("tam", size=100, where="new"), os.path.join(cur, "inside"))
            result = run_program("CHKSTAT", store, "MESSAGES/ALL")
            self.assertEqual(result.returncode, 1)
            self.assertEqual(rows(result.stdout)[0], ("Tam Oakhurst", [3, 300, 0, 300]),
                             result.stderr)
            for words in (b"a-directory: not a message file", b"a-pipe: not a message file",
                          b"a-link: a link that leaves the store, not counted"):
                self.assertIn(words, result.stderr)


def message_file(*recipients, include=None, attachment=None, urgent=False):
    lines = ["Message: ", "From: Veldrane"] + ["To: " + name for name in recipients]
    if urgent:
        lines.append("Priority: URGENT")
    lines += ["Subject: Your mailbox size is 2107 KBytes.", "Contents:", "    first line"]
    if include:
        lines.append("Include: " + include)
    if attachment:
        lines.append("File item: " + attachment)
    return "\r\n".join(lines) + "\r\n"


class Delivery(unittest.TestCase):
    def make(self, scratch, settings="", users=USERS):
        store = Store(os.path.join(scratch, "store"), users=users, settings=settings)
        for name, text in (("KV_USER.RPT", message_file("Tam Oakhurst", "bob", include="KORVEL.TXT",
                                                        attachment="MAILBOX.RPT", urgent=True)),
                           ("KORVEL.TXT", "Please tidy your mailbox.\r\nM\x81ller\r\n"),
                           ("MAILBOX.RPT", "Alexandra Feathersto   2107000\r\n")):
            with open(os.path.join(scratch, name), "w", newline="", encoding="latin-1") as file:
                file.write(text)
        return store

    def test_each_recipient_gets_one_whole_message_in_new(self):
        with Scratch() as scratch:
            store = self.make(scratch)
            store.maildir("tam")  # bob's Maildir does not exist yet: it is made
            result = run_program("IMPORT", store, "@kv_user.rpt", cwd=scratch)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout,
                             b"IMPORT 5.0: message from Veldrane delivered to 2 recipient(s)\r\n")
            for login, name in (("tam", "Tam Oakhurst"), ("bob", "")):
                [(file_name, data)] = store.delivered(login)
                self.assertTrue(file_name.endswith(",S=%d" % len(data)), file_name)
                self.assertEqual(os.listdir(store.path(login, "Maildir", "tmp")), [])
                message = parse(data)
                self.assertEqual(message["From"], "Veldrane <postmaster@example.org>")
                self.assertEqual(message["To"].addresses[0].addr_spec, login + "@example.org")
                self.assertEqual(message["To"].addresses[0].display_name, name)
                self.assertEqual(message["Subject"], "Your mailbox size is 2107 KBytes.")
                self.assertEqual(message["Importance"], "high")
                self.assertIsNotNone(message["Date"])
                self.assertIsNotNone(message["Message-ID"])
                body = message.get_body(("plain",)).get_content()
                self.assertEqual(body, "    first line\nPlease tidy your mailbox.\nMüller\n")
                [attached] = list(message.iter_attachments())
                self.assertEqual(attached.get_filename(), "MAILBOX.RPT")
                self.assertEqual(attached.get_content(), "Alexandra Feathersto   2107000\n")
            self.assertEqual(oct(os.stat(store.path("bob", "Maildir")).st_mode & 0o777), "0o700")

    def test_an_unknown_or_ambiguous_recipient_gets_nothing_and_is_named(self):
        with Scratch() as scratch:
            store = self.make(scratch)
            with open(os.path.join(scratch, "ADMIN.RPT"), "w", newline="") as file:
                file.write(message_file("John Smith", "Nobody Here", "Administrator", "tam"))
            result = run_program("IMPORT", store, "@ADMIN.RPT", cwd=scratch)
            self.assertEqual(result.returncode, 1)
            self.assertIn(b'"John Smith" names more than one user', result.stderr)
            self.assertIn(b'no user is named "Nobody Here"', result.stderr)
            self.assertEqual(len(store.delivered("postmaster")), 1)
            self.assertEqual(len(store.delivered("tam")), 1)
            self.assertEqual(store.delivered("j1") + store.delivered("j2"), [])

    def test_recipients_are_looked_up_in_the_index_only_while_it_is_the_directory_s(self):
        with Scratch() as scratch:
            store = self.make(scratch)
            # In the working directory, beside the listings, not in the store.
            index = os.path.join(scratch, "korvel-maildir.recipients")
            result = run_program("EXPORT", store, "@NAMES.TMP", "DIRECTORY/LL/LR", cwd=scratch)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(oct(os.stat(index).st_mode & 0o777), "0o600")
            with open(os.path.join(scratch, "JS.RPT"), "w", newline="") as file:
                file.write(message_file("John Smith"))
            result = run_program("IMPORT", store, "@JS.RPT", cwd=scratch)
            self.assertIn(b'"John Smith" names more than one user', result.stderr)
            self.assertEqual(store.delivered("j1"), [])
            # The index stands for the directory by its identity, the change
            # time with it: j2 renamed in place, the size and modification
            # time kept, is another directory.
            users = store.path("users")
            before = os.stat(users)
            with open(users, "r+") as file:
                text = file.read()
                file.seek(0)
                file.write(text.replace("j2:{PLAIN}j:::John Smith", "j2:{PLAIN}j:::John Smyth"))
            os.utime(users, ns=(before.st_atime_ns, before.st_mtime_ns))
            # An index others may read is not trusted either.
            for change in (lambda: None, lambda: os.chmod(index, 0o644)):
                change()
                result = run_program("IMPORT", store, "@JS.RPT", cwd=scratch)
                self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(len(store.delivered("j1")), 2)
            # A listing leaves it; the next run's EXPORT writes the index of
            # the directory as it is.
            before = os.stat(index).st_mtime_ns
            run_program("CHKSTAT", store, "MESSAGES/ALL", cwd=scratch)
            self.assertEqual(os.stat(index).st_mtime_ns, before)
            run_program("EXPORT", store, "@NAMES.TMP", "DIRECTORY/LL/LR", cwd=scratch)
            self.assertEqual(oct(os.stat(index).st_mode & 0o777), "0o600")
            result = run_program("IMPORT", store, "@JS.RPT", cwd=scratch)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(len(store.delivered("j1")), 3)

    def test_a_dry_run_keeps_each_message_and_names_who_it_would_not_reach(self):
        """Under korvel's dry run IMPORT delivers nothing and keeps no pace:
        each message it would have delivered is kept as an .eml in the
        dry run's directory, and each recipient is said to be reached or
        to be no user."""
        with Scratch() as scratch:
            store = self.make(scratch, settings="remind = 7\n")
            with open(os.path.join(scratch, "KV_USER.RPT"), "w", newline="") as file:
                file.write(message_file("Tam Oakhurst", "Nobody Here", "bob", include="KORVEL.TXT"))
            os.mkdir(os.path.join(scratch, "dry"))
            environment = dict(os.environ, KORVEL_DRY_RUN="dry",
                               KORVEL_DRY_RUN_MESSAGE="001-warning-size")
            command = [program("IMPORT.EXE"), store.domain.upper(), PASSWORD.upper(),
                       store.root.upper(), "@KV_USER.RPT"]
            result = subprocess.run(command, cwd=scratch, env=environment, capture_output=True,
                                    timeout=60)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertEqual(result.stdout, b"")
            self.assertEqual(result.stderr.decode().splitlines(), [
                'IMPORT: "Nobody Here": no such user',
                'IMPORT: "Tam Oakhurst" would reach its address tam@example.org '
                "(001-warning-size-tam.eml)",
                'IMPORT: "bob" would reach its address bob@example.org (001-warning-size-bob.eml)'])
            self.assertEqual(sorted(os.listdir(os.path.join(scratch, "dry"))),
                             ["001-warning-size-bob.eml", "001-warning-size-tam.eml"])
            message = parse(read_file(os.path.join(scratch, "dry", "001-warning-size-tam.eml")))
            self.assertEqual(message["To"].addresses[0].addr_spec, "tam@example.org")
            self.assertIn("Please tidy your mailbox.", message.get_body(("plain",)).get_content())
            self.assertEqual(store.delivered("tam") + store.delivered("bob"), [])
            self.assertFalse(os.path.exists(os.path.join(scratch, "korvel-maildir.ledger")))
            # What korvel asks first; the stand-ins compose no dry run.
            probe = subprocess.run([program("IMPORT.EXE"), "--dry-run"], capture_output=True)
            self.assertEqual((probe.returncode, probe.stderr),
                             (0, b"IMPORT: composes each message of a dry run, delivering none\n"))
            stand_in = subprocess.run([os.path.join(BUILD, "postoffice", "IMPORT.EXE"),
                                       "--dry-run"], capture_output=True)
            self.assertEqual(stand_in.returncode, 1)
            self.assertNotIn(b"composes", stand_in.stdout + stand_in.stderr)

    def test_a_missing_include_or_a_broken_maildir_delivers_nothing(self):
        with Scratch() as scratch:
            store = self.make(scratch)
            os.remove(os.path.join(scratch, "KORVEL.TXT"))
            result = run_program("IMPORT", store, "@KV_USER.RPT", cwd=scratch)
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"the included file KORVEL.TXT cannot be read; nothing delivered",
                          result.stderr)
            self.assertEqual(store.delivered("tam") + store.delivered("bob"), [])
        with Scratch() as scratch:
            store = self.make(scratch)
            os.makedirs(store.path("tam", "Maildir", "cur"))
            with open(store.path("tam", "Maildir", "new"), "w"):
                pass
            result = run_program("IMPORT", store, "@KV_USER.RPT", cwd=scratch)
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"not delivered to tam:", result.stderr)
            self.assertIn(b"tam/Maildir/new: not a directory", result.stderr)
            self.assertEqual(sorted(os.listdir(store.path("tam", "Maildir"))), ["cur", "new", "tmp"])
            self.assertEqual(len(store.delivered("bob")), 1)

    def test_a_delivery_command_gets_the_message_on_its_input(self):
        with Scratch() as scratch:
            out = os.path.join(scratch, "out")
            os.mkdir(out)
            script = os.path.join(scratch, "deliver.sh")
            with open(script, "w") as file:
                file.write('#!/bin/sh\n[ "$1" = -d ] || exit 64\ncat > "%s/$2.eml"\n'
                           '[ "$2" != bob ]\n' % out)
            os.chmod(script, 0o755)
            store = self.make(scratch, settings="deliver = %s -d %%u\n" % script)
            result = run_program("IMPORT", store, "@KV_USER.RPT", cwd=scratch)
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"not delivered to bob: " + script.encode() + b" exited with status 1",
                          result.stderr)
            self.assertEqual(sorted(os.listdir(out)), ["bob.eml", "tam.eml"])
            with open(os.path.join(out, "tam.eml"), "rb") as file:
                self.assertEqual(parse(file.read())["To"].addresses[0].username, "tam")
            self.assertEqual(store.delivered("tam"), [])

    def test_a_full_disk_leaves_nothing_half_delivered(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a small tmpfs")
        with Scratch() as scratch:
            store = self.make(scratch)
            maildir = store.maildir("tam")
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", maildir], check=True)
            try:
                for part in ("tmp", "new", "cur"):
                    os.mkdir(os.path.join(maildir, part))
                with open(os.path.join(maildir, "cur", "filler"), "wb") as file:
                    try:
                        file.write(b"x" * 65536)
                    except OSError:
                        pass
                with open(os.path.join(scratch, "KORVEL.TXT"), "w") as file:
                    file.write("y" * 20000)
                result = run_program("IMPORT", store, "@KV_USER.RPT", cwd=scratch)
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"not delivered to tam", result.stderr)
                self.assertIn(b"No space left on device", result.stderr)
                self.assertEqual(os.listdir(os.path.join(maildir, "tmp")), [])
                self.assertEqual(os.listdir(os.path.join(maildir, "new")), [])
                self.assertEqual(len(store.delivered("bob")), 1)
            finally:
                subprocess.run(["umount", maildir], check=True)

WARNING = ("Message: \r\nFrom: Veldrane\r\nTo: %s\r\nPriority: URGENT\r\n"
           "Subject: Your mailbox size is 2107 KBytes. The limit is 2000 KBytes.\r\n"
           "Contents:\r\nInclude: KORVEL.TXT\r\n")
REPORT = ("Message:\r\nTo: %s\r\nFrom: Veldrane\r\nSubject: 1 user(s) are over limit of 2000 KBytes."
          "\r\nContents:\r\n.\r\nFile item: MAILBOX.RPT\r\n")


class Pace(unittest.TestCase):
    """remind = N: a user warning of one kind once in N days; reports always."""

    def setUp(self):
        self.scratch_context = Scratch()
        self.scratch = self.scratch_context.__enter__()
        self.store = Store(os.path.join(self.scratch, "store"), settings="remind = 7\n",
                           users=["tam:x:::Tam Oakhurst::", "bob:x:::::"])
        for name, text in (("KV_USER.RPT", WARNING % "tam"), ("ADMIN.RPT", REPORT % "bob"),
                           ("KORVEL.TXT", "Tidy up.\r\n"), ("MAILBOX.RPT", "report\r\n")):
            with open(os.path.join(self.scratch, name), "w", newline="") as file:
                file.write(text)

    def tearDown(self):
        self.scratch_context.__exit__(None, None, None)

    def ledger(self):
        return os.path.join(self.scratch, "korvel-maildir.ledger")

    def read_ledger(self):
        """The ledger's body and the entries added since, as one text."""
        text = ""
        for path in (self.ledger(), self.ledger() + ".added"):
            if os.path.exists(path):
                with open(path) as file:
                    text += file.read()
        return text

    def write_ledger(self, text):
        with open(self.ledger(), "w") as file:
            file.write(text)
        os.chmod(self.ledger(), 0o600)

    def test_a_warning_inside_the_pace_is_held_back_and_a_report_never(self):
        for night in range(2):
            warned = run_program("IMPORT", self.store, "@KV_USER.RPT", cwd=self.scratch)
            reported = run_program("IMPORT", self.store, "@ADMIN.RPT", cwd=self.scratch)
            self.assertEqual(reported.returncode, 0, reported.stderr)
            self.assertEqual(reported.stdout,
                             b"IMPORT 5.0: message from Veldrane delivered to 1 recipient(s)\r\n")
            # Held back, IMPORT says so in its status: neither sent nor failed.
            self.assertEqual(warned.returncode, 2 if night else 0, warned.stderr)
        self.assertEqual(warned.stderr, b"IMPORT: tam: held back: warned 0 days ago\n")
        self.assertEqual(len(self.store.delivered("tam")), 1)
        self.assertEqual(len(self.store.delivered("bob")), 2)
        # In korvel's working directory, not beside the settings: a
        # service may write the one, not the other.
        self.assertFalse(os.path.exists(self.store.path("korvel-maildir.ledger")))
        # The first delivery writes the ledger; later entries are added.
        ledger = self.read_ledger().split("\n")
        self.assertEqual(ledger[0], "korvel-ledger 1")
        self.assertRegex(ledger[1], r"^tam\tsize\t\d+\tdelivered$")
        self.assertRegex(ledger[2], r"^tam\tsize\t\d+\theld back: warned 0 days ago$")
        self.assertEqual(os.stat(self.ledger()).st_mode & 0o777, 0o600)
        self.assertEqual(os.stat(self.ledger() + ".added").st_mode & 0o777, 0o600)

    def test_after_the_pace_the_user_is_warned_again(self):
        old = int(time.time()) - 8 * DAY
        self.write_ledger("korvel-ledger 1\ntam\tsize\t%d\tdelivered\n" % old)
        result = run_program("IMPORT", self.store, "@KV_USER.RPT", cwd=self.scratch)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(self.store.delivered("tam")), 1)

    def test_a_damaged_ledger_is_taken_as_empty_and_said(self):
        self.write_ledger("\x00\x01 not a ledger\n")
        result = run_program("IMPORT", self.store, "@KV_USER.RPT", cwd=self.scratch)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"damaged (line 1 is no ledger entry); taken as empty", result.stderr)
        self.assertEqual(len(self.store.delivered("tam")), 1)

    def test_a_ledger_that_cannot_be_kept_loses_no_warning_and_says_so(self):
        """The ledger's place refused (here its lock is a directory): the
        warning is delivered, IMPORT says the pace was not kept (3), and
        korvel records the warning as delivered and the pace as not done."""
        os.mkdir(self.ledger() + ".lock")
        result = run_program("IMPORT", self.store, "@KV_USER.RPT", cwd=self.scratch)
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertIn(b"the reminder pace could not be kept; delivered as if it were 0",
                      result.stderr)
        self.assertEqual(len(self.store.delivered("tam")), 1)
        self.store.message("tam", size=3_000_000)
        work = work_directory(os.path.join(self.scratch, "night"),
                              postkeep(self.store.domain, self.store.root))
        os.mkdir(os.path.join(work, "korvel-maildir.ledger.lock"))
        record = os.path.join(self.scratch, "night.json")
        night = run_korvel(work, "/ALL", environment={
            "KORVEL_STATUS": "1", "KORVEL_SUMMARY": "stderr", "KORVEL_RECORD": record})
        self.assertEqual(night.returncode, 69, night.stderr)
        self.assertIn(b"KORVEL: mailbox size check; 1 user warning(s), 1 administrators' report(s) "
                      b"sent; Not done as asked: the reminder pace could not be kept", night.stderr)
        with open(record) as file:
            warning = json.load(file)["checks"][0]["rows"][0]["warning"]
        self.assertEqual((warning["delivered"], warning["pace_kept"], warning["import_status"]),
                         (True, False, 3))
        self.assertEqual(len(self.store.delivered("tam")), 3, "the warning and, as admin, the report")

    def test_imports_at_once_deliver_one_warning(self):
        command = [program("IMPORT.EXE"), self.store.domain.upper(), PASSWORD.upper(),
                   self.store.root.upper(), "@KV_USER.RPT"]
        runs = [subprocess.Popen(command, cwd=self.scratch, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE) for _ in range(8)]
        statuses = []
        for run in runs:
            out, err = run.communicate(timeout=60)
            statuses.append(run.returncode)
        self.assertEqual(sorted(statuses), [0] + [2] * 7, "one delivered, the others held back")
        self.assertEqual(len(self.store.delivered("tam")), 1)
        ledger = self.read_ledger()
        self.assertEqual(ledger.count("\tdelivered\n"), 1)
        self.assertEqual(ledger.count("\theld back: warned 0 days ago\n"), 7,
                         "an entry, whole, for each held back")

    def test_the_test_sender_sends_each_kind_whatever_the_pace(self):
        self.store.message("tam", size=3000)
        self.store.message("tam", "Trash", size=2000, days_old=20)
        with open(os.path.join(self.scratch, "POSTKEEP.INI"), "w", newline="") as file:
            file.write(postkeep(self.store.domain, self.store.root, days=(10, 7)))
        for run in range(2):
            result = subprocess.run([program("korvel-maildir-test"), "Tam Oakhurst"],
                                    cwd=self.scratch, capture_output=True, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout,
                             b"korvel-maildir-test: 3 of 3 test warnings delivered to tam\n")
            if run == 0:
                subjects = sorted(
                    email.message_from_bytes(raw, policy=email.policy.default)["Subject"]
                    for _, raw in self.store.delivered("tam"))
                self.assertEqual(subjects, [
                    "0 msgs in your Message Log Folder older than 10 days.",
                    "1  old messages in your Trash Folder, 7 days is the limit.",
                    "Your mailbox size is 5 KBytes. The limit is 2000 KBytes."])
        self.assertEqual(len(self.store.delivered("tam")), 6, "a test goes whatever the pace")
        self.assertFalse(os.path.exists(self.ledger()), "not recorded")
        unknown = subprocess.run([program("korvel-maildir-test"), "Nobody"], cwd=self.scratch,
                                 capture_output=True, timeout=60)
        self.assertEqual(unknown.returncode, 1)
        self.assertIn(b"no one user is named \"Nobody\"", unknown.stderr)


class ThroughKorvel(unittest.TestCase):
    def test_korvel_warns_and_reports_on_a_store_named_in_capitals(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "Mail", "Store"), users=USERS)
            store.message("alexandra", size=2100000)
            store.message("bob", "Trash", days_old=20)
            store.message("tam", "Sent", days_old=20)
            work = work_directory(scratch, postkeep("example.org", store.root,
                                                    admins=("Tam Oakhurst", "bob", "", "")))
            result = run_korvel(work, "/ALL", "/M", "/T", environment={"KORVEL_STATUS": "1"})
            self.assertEqual(result.returncode, 0, result.stdout.decode("cp437"))
            console = result.stdout.decode("cp437")
            self.assertIn(" 1 users found to have an oversized mailbox", console)
            self.assertNotIn("Not done as asked", console)
            subjects = {login: [parse(data)["Subject"] for _, data in store.delivered(login)]
                        for login in ("tam", "alexandra", "bob", "j1")}
            self.assertEqual(subjects["alexandra"], [
                "Your mailbox size is 2100 KBytes. The limit is 2000 KBytes."])
            self.assertEqual(subjects["j1"], [])
            for admin in ("tam", "bob"):
                self.assertIn("1 user(s) are over limit of 2000 KBytes.", subjects[admin])
                self.assertIn("1 user(s) have messages over 10 days in their Msg Log Folder.",
                              subjects[admin])
                self.assertIn("1 user(s) have messages over 10 days in their Trash Folder.",
                              subjects[admin])
            self.assertIn("1 msgs in your Message Log Folder older than 10 days.", subjects["tam"])
            self.assertIn("1  old messages in your Trash Folder, 10 days is the limit.",
                          subjects["bob"])

    def test_a_wrong_password_makes_no_report_and_says_so(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=USERS)
            store.message("alexandra", size=2100000)
            work = work_directory(scratch, postkeep("example.org", store.root, password="WRONG"))
            result = run_korvel(work, "/ALL", environment={"KORVEL_STATUS": "1"})
            self.assertEqual(result.returncode, 69)
            console = result.stdout.decode("cp437")
            self.assertIn("No report was made for MailBox, an error occurred", console)
            self.assertIn("Not done as asked: ", console)
            self.assertEqual(store.delivered("alexandra"), [])


if __name__ == "__main__":
    unittest.main()
