# SPDX-License-Identifier: MIT
"""korvel on a real mail host: a Dovecot of its own, started on a loopback
port in a scratch directory, its store filled and read over IMAP by
Python's imaplib, and korvel /ALL /M /T run on that store through its
bundled interpreter and the Maildir programs."""

import email
import email.policy
import imaplib
import os
import re
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dovecot_support  # noqa: E402
from maildir_support import (DAY, Scratch, Store, postkeep, run_korvel, run_program,  # noqa: E402
                             work_directory)

DOMAIN = "example.org"
LIMIT_KB = 2000

# login, full name: the two administrators, a user over the limit (whose
# name is longer than the listing's column), one with old Sent mail, one
# with old Trash, one with neither, and the postmaster.
USERS = [
    ("postmaster", "Postmaster"),
    ("tam", "Tam Oakhurst"),
    ("ines", "Ines Oakhurst"),
    ("alexandra", "Alexandra Featherstonehaugh-Smythe"),
    ("sam", "Sam Weller"),
    ("bob", ""),
    ("zoe", "Zoe Quiet"),
]


class Dovecot(dovecot_support.Dovecot):
    """The server of these tests: USERS with their homes in the store."""

    def __init__(self, directory, store_root):
        super().__init__(directory, USERS, homes=store_root)


def imap_date(days_old):
    return imaplib.Time2Internaldate(time.time() - days_old * DAY)


def sample(login, subject, size=0):
    body = "x" * max(0, size - 200)
    lines = [body[i:i + 76] for i in range(0, len(body), 76)]
    return ("From: friend@example.net\r\nTo: %s@%s\r\nSubject: %s\r\n\r\nHello.\r\n%s\r\n"
            % (login, DOMAIN, subject, "\r\n".join(lines))).encode()


def fetch_all(session, mailbox="INBOX"):
    """Every message of the mailbox as (flags, size, parsed message, raw)."""
    status, data = session.select('"%s"' % mailbox)
    assert status == "OK", (mailbox, data)
    status, data = session.fetch("1:*", "(FLAGS RFC822.SIZE BODY.PEEK[])") \
        if int(data[0]) else ("OK", [])
    assert status == "OK", data
    messages = []
    for item in data:
        if not isinstance(item, tuple):
            continue
        head, raw = item
        flags = re.search(rb"FLAGS \(([^)]*)\)", head).group(1).decode().split()
        size = int(re.search(rb"RFC822.SIZE (\d+)", head).group(1))
        messages.append((flags, size, email.message_from_bytes(raw, policy=email.policy.default),
                         raw))
    return messages


def read(path):
    with open(path, "rb") as file:
        return file.read()


def from_korvel(messages):
    return [entry for entry in messages
            if entry[2]["From"].addresses[0].addr_spec == "postmaster@" + DOMAIN]


class KorvelOnDovecot(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        dovecot_support.require(dovecot_support.DOVECOT)
        cls.scratch_context = Scratch()
        cls.scratch = cls.scratch_context.__enter__()
        cls.store_root = os.path.join(cls.scratch, "store")
        os.makedirs(cls.store_root)
        cls.server = Dovecot(os.path.join(cls.scratch, "dovecot"), cls.store_root)
        # korvel's store settings read Dovecot's own users file.
        cls.store = Store(cls.store_root, DOMAIN, settings="users = %s\n" % cls.server.users_file)
        cls.fill()
        cls.work = work_directory(cls.scratch, postkeep(DOMAIN, cls.store_root, limit=LIMIT_KB,
                                                        admins=("Tam Oakhurst", "ines", "", "")))

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "server"):
            cls.server.stop()
        if hasattr(cls, "scratch_context"):
            cls.scratch_context.__exit__(None, None, None)

    @classmethod
    def fill(cls):
        """Through the server: Sent and Trash for everyone, old mail dated by
        APPEND's internal date, a large mailbox for alexandra."""
        plan = {
            "alexandra": [("INBOX", 0, 1_100_000), ("INBOX", 1, 1_000_000), ("Sent", 1, 2000)],
            "sam": [("Sent", 30, 3000), ("Sent", 45, 3000), ("Sent", 2, 3000), ("INBOX", 0, 5000)],
            "bob": [("Trash", 20, 1500), ("Trash", 1, 1500), ("INBOX", 40, 1500)],
            "zoe": [("INBOX", 50, 4000), ("Sent", 5, 1000), ("Trash", 3, 1000)],
            "tam": [("INBOX", 0, 1000)],
            "ines": [("INBOX", 0, 1000)],
            "postmaster": [],
        }
        cls.filled = {}
        for login, messages in plan.items():
            session = cls.server.login(login)
            for folder in ("Sent", "Trash"):
                session.create(folder)
            for number, (folder, days_old, size) in enumerate(messages):
                status, _ = session.append(folder, "(\\Seen)", imap_date(days_old),
                                           sample(login, "mail %d" % number, size))
                assert status == "OK"
            session.logout()
            cls.filled[login] = len(messages)

    def run_checks(self):
        result = run_korvel(self.work, "/ALL", "/M", "/T",
                            environment={"KORVEL_STATUS": "1", "KORVEL_SUMMARY": "stderr"})
        console = result.stdout.decode("cp437")
        self.assertEqual(result.returncode, 0, console + result.stderr.decode())
        self.assertNotIn("Not done as asked", console)
        return console

    def inbox(self, login):
        session = self.server.login(login)
        try:
            return fetch_all(session)
        finally:
            session.logout()

    def test_a_run_warns_exactly_the_users_it_should_and_reports_to_each_administrator(self):
        before = {login: len(self.inbox(login)) for login, _ in USERS}
        console = self.run_checks()
        self.assertIn(" 1 users found to have an oversized mailbox", console)
        self.assertIn(b"Alexandra Feathersto", read(os.path.join(self.work, "MESSAGE.TMP")))

        warned = {}
        for login, _ in USERS:
            messages = self.inbox(login)
            self.assertEqual(len(messages), before[login] + len(from_korvel(messages[before[login]:])))
            for flags, size, message, raw in from_korvel(messages[before[login]:]):
                # As delivered: new, not yet seen, its size the one Dovecot gives.
                self.assertNotIn("\\Seen", flags)
                self.assertEqual(size, len(raw))
                warned.setdefault(login, []).append(message)
        subjects = {login: sorted(str(m["Subject"]) for m in messages)
                    for login, messages in warned.items()}
        self.assertEqual(len(subjects["alexandra"]), 1)
        self.assertRegex(subjects["alexandra"][0],
                         r"^Your mailbox size is 2\d\d\d KBytes\. The limit is 2000 KBytes\.$")
        self.assertEqual(subjects["sam"],
                         ["2 msgs in your Message Log Folder older than 10 days."])
        self.assertEqual(subjects["bob"],
                         ["1  old messages in your Trash Folder, 10 days is the limit."])
        for quiet in ("zoe", "postmaster"):
            self.assertNotIn(quiet, warned)
        for login in ("alexandra", "sam", "bob"):
            [message] = warned[login]
            self.assertEqual(message["Importance"], "high")
            text = message.get_body(("plain",)).get_content()
            self.assertIn({"alexandra": "mailbox is over the size limit", "sam": "Sent folder",
                           "bob": "Your Trash"}[login], text)
        self.assertEqual(warned["alexandra"][0]["To"].addresses[0].display_name,
                         "Alexandra Featherstonehaugh-Smythe")

        for admin in ("tam", "ines"):
            reports = {str(m["Subject"]): m for m in warned[admin]}
            self.assertEqual(sorted(reports), [
                "1 user(s) are over limit of 2000 KBytes.",
                "1 user(s) have messages over 10 days in their Msg Log Folder.",
                "1 user(s) have messages over 10 days in their Trash Folder."])
            attached = {}
            for message in reports.values():
                [part] = list(message.iter_attachments())
                attached[part.get_filename()] = part.get_content()
            self.assertEqual(sorted(attached), ["MAILBOX.RPT", "MSGLOG.RPT", "TRASHLOG.RPT"])
            self.assertIn("Alexandra Feathersto", attached["MAILBOX.RPT"])
            self.assertRegex(attached["MSGLOG.RPT"], r"Sam Weller +2\n")
            self.assertRegex(attached["TRASHLOG.RPT"], r"bob +1\n")

    def test_a_dry_run_keeps_each_message_as_a_real_run_delivers_it(self):
        """KORVEL_DRY_RUN: IMPORT delivers nothing but keeps each message it
        would have delivered as an .eml; each is the message a real run
        then delivers, but for its Date and Message-ID (and the multipart
        boundary made of the latter)."""
        work = work_directory(os.path.join(self.scratch, "dry-run"),
                              postkeep(DOMAIN, self.store_root, limit=LIMIT_KB,
                                       admins=("Tam Oakhurst", "ines", "", "")))
        dry = os.path.join(work, "dry")
        before = {login: len(self.inbox(login)) for login, _ in USERS}
        result = run_korvel(work, "/ALL", "/M", "/T",
                            environment={"KORVEL_DRY_RUN": dry, "KORVEL_RECORD": "run.json"})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual({login: len(self.inbox(login)) for login, _ in USERS}, before)
        self.assertFalse(os.path.exists(os.path.join(work, "korvel-maildir.ledger")))
        kept = {}
        for name in sorted(os.listdir(dry)):
            if name.endswith(".eml"):
                self.assertRegex(name, r"^\d{3}-(warning|report)-(size|msglog|trash)-[a-z]+\.eml$")
                kept[name] = read(os.path.join(dry, name))
        self.assertEqual(len(kept), 9)  # three warnings, three reports to two administrators
        with open(os.path.join(work, "run.json")) as file:
            record = __import__("json").load(file)
        said = [line for check in record["checks"] for row in check["rows"]
                for line in row.get("warning", {}).get("said", [])]
        self.assertIn('IMPORT: "Sam Weller" would reach its address sam@example.org '
                      "(003-warning-msglog-sam.eml)", said)

        self.run_checks()

        def comparable(raw):
            message = email.message_from_bytes(raw, policy=email.policy.default)
            boundary = message.get_boundary()
            if boundary:
                raw = raw.replace(boundary.encode(), b"BOUNDARY")
            head, _, body = raw.replace(b"\r\n", b"\n").partition(b"\n\n")
            fields = [line for line in head.split(b"\n")
                      if not line.startswith((b"Date:", b"Message-ID:"))]
            return fields, body
        delivered = {}
        for login, _ in USERS:
            for _, _, _, raw in from_korvel(self.inbox(login)[before[login]:]):
                delivered.setdefault(login, []).append(comparable(raw))
        for name, raw in kept.items():
            login = name[:-len(".eml")].rsplit("-", 1)[1]
            self.assertIn(comparable(raw), delivered[login], name)

    def test_a_delivery_command_hands_the_message_to_dovecot(self):
        """deliver = dovecot-lda: the message goes through Dovecot's own
        delivery (where Sieve and quotas apply) into the user's INBOX."""
        root = os.path.join(self.scratch, "lda-store")
        store = Store(root, DOMAIN, settings="users = %s\nmail = %%h/Maildir\n"
                      "deliver = /usr/lib/dovecot/dovecot-lda -c %s -d %%u\n"
                      % (self.server.users_file, self.server.config))
        work = os.path.join(self.scratch, "lda-work")
        os.makedirs(work, exist_ok=True)
        with open(os.path.join(work, "KV_USER.RPT"), "w", newline="") as file:
            file.write("Message: \r\nFrom: Veldrane\r\nTo: Zoe Quiet\r\nPriority: URGENT\r\n"
                       "Subject: Delivered by Dovecot\r\nContents:\r\n    through the LDA\r\n")
        before = len(self.inbox("zoe"))
        result = run_program("IMPORT", store, "@KV_USER.RPT", cwd=work)
        self.assertEqual(result.returncode, 0, result.stderr)
        messages = self.inbox("zoe")
        self.assertEqual(len(messages), before + 1)
        flags, size, message, raw = messages[-1]
        self.assertEqual(message["Subject"], "Delivered by Dovecot")
        self.assertEqual(message["To"].addresses[0].display_name, "Zoe Quiet")
        self.assertIn("through the LDA", message.get_body(("plain",)).get_content())
        self.assertEqual(size, len(raw))
        # Written by Dovecot itself, which names its files with the size
        # its IMAP gives (W=); IMPORT's own names carry no W=.
        maildir = os.path.join(self.store_root, "zoe", "Maildir")
        [name] = [name for part in ("new", "cur")
                  for name in os.listdir(os.path.join(maildir, part))
                  if b"Subject: Delivered by Dovecot" in read(os.path.join(maildir, part, name))]
        self.assertIn(",W=%d" % size, name)

    def test_the_listings_agree_with_what_dovecot_counts(self):
        result = run_program("CHKSTAT", self.store, "MESSAGES/ALL")
        self.assertEqual(result.returncode, 0, result.stderr)
        listing = result.stdout.decode("cp437")
        counts = {line[:20].strip(): int(line[21:29]) for line in listing.split("\r\n")
                  if line[21:29].strip().isdigit()}
        for login, name in USERS:
            session = self.server.login(login)
            total = 0
            for folder in ("INBOX", "Sent", "Trash"):
                status, data = session.status(folder, "(MESSAGES)")
                total += int(re.search(rb"MESSAGES (\d+)", data[0]).group(1))
            session.logout()
            listed = name if name and login != "bob" else login
            self.assertEqual(counts[listed[:20]], total, login)

    def test_a_pace_reminds_once_a_week_in_the_users_own_text_and_tells_where_space_went(self):
        """remind = 7: the second run delivers only the administrators'
        reports; a KORVEL.TXT written in UTF-8 arrives as written; the
        size warning's folder table agrees with IMAP STATUS."""
        root = os.path.join(self.scratch, "paced")
        store = Store(root, DOMAIN, settings="users = %s\nmail = %%h/Maildir\nremind = 7\n"
                      % self.server.users_file)
        work = work_directory(os.path.join(self.scratch, "paced-run"),
                              postkeep(DOMAIN, root, limit=LIMIT_KB,
                                       admins=("Tam Oakhurst", "ines", "", "")))
        with open(os.path.join(work, "KORVEL.TXT"), "wb") as file:
            file.write("Grüße: your mailbox is over the size limit.\r\n".encode("utf-8"))
        # What IMAP counts in each of alexandra's folders before she is warned.
        session = self.server.login("alexandra")
        held = {}
        for folder in ("INBOX", "Sent", "Trash"):
            status, data = session.status(folder, "(MESSAGES)")
            held[folder] = int(re.search(rb"MESSAGES (\d+)", data[0]).group(1))
        session.logout()
        counts = []
        for _ in range(2):
            before = {login: len(self.inbox(login)) for login, _ in USERS}
            result = run_korvel(work, "/ALL", "/M", "/T", environment={"KORVEL_STATUS": "1"})
            console = result.stdout.decode("cp437")
            self.assertEqual(result.returncode, 0, console + result.stderr.decode())
            self.assertNotIn("Not done as asked", console)
            counts.append({login: len(self.inbox(login)) - before[login] for login, _ in USERS})
        self.assertEqual(counts[0], {"alexandra": 1, "sam": 1, "bob": 1, "tam": 3, "ines": 3,
                                     "zoe": 0, "postmaster": 0})
        self.assertEqual(counts[1], {"alexandra": 0, "sam": 0, "bob": 0, "tam": 3, "ines": 3,
                                     "zoe": 0, "postmaster": 0})
        [warning] = [message for _, _, message, _ in self.inbox("alexandra")
                     if str(message["Subject"]).startswith("Your mailbox size is")][-1:]
        text = warning.get_body(("plain",)).get_content()
        self.assertIn("Grüße: your mailbox is over the size limit.", text)
        table = text[text.index("Where the space went:"):].replace("\r\n", "\n")
        for folder, messages in held.items():
            self.assertRegex(table, r"\n  %s +%d +\d+ KBytes +\d+ %%\n" % (folder, messages))
        self.assertRegex(table, r"\n  Total +%d +\d+ KBytes +100 %%\n$" % sum(held.values()))
        [old] = [message for _, _, message, _ in self.inbox("sam")
                 if "Message Log" in str(message["Subject"])][-1:]
        oldest = time.strftime("%Y-%m-%d", time.localtime(time.time() - 45 * DAY))
        self.assertRegex(old.get_body(("plain",)).get_content(),
                         r"Your Sent folder holds 2 messages older than 10 days, \d+ KBytes in all;"
                         r" the oldest is from %s\." % oldest)

    def test_runs_again_deliver_again_and_the_store_stays_sound_while_served(self):
        first = {login: len(self.inbox(login)) for login, _ in USERS}
        self.run_checks()
        second = {login: len(self.inbox(login)) for login, _ in USERS}
        # While a client appends to zoe's INBOX and another reads it, a run
        # delivers into the same store.
        appended = []
        stop = threading.Event()

        def append():
            session = self.server.login("zoe")
            for number in range(40):
                status, _ = session.append("INBOX", None, None,
                                           sample("zoe", "busy %d" % number, 800))
                if status == "OK":
                    appended.append(number)
            session.logout()

        def read():
            session = self.server.login("zoe")
            session.select("INBOX")
            while not stop.is_set():
                session.noop()
                session.fetch("1:*", "(FLAGS RFC822.SIZE)")
            session.logout()

        writer, reader = threading.Thread(target=append), threading.Thread(target=read)
        writer.start()
        reader.start()
        self.run_checks()
        writer.join()
        stop.set()
        reader.join()
        third = {login: len(self.inbox(login)) for login, _ in USERS}
        for login, _ in USERS:
            gained = second[login] - first[login]
            expected = third[login] - second[login] - (len(appended) if login == "zoe" else 0)
            self.assertEqual(expected, gained, login)
        self.assertEqual(len(appended), 40)
        self.assertGreater(second["alexandra"], first["alexandra"])

        # Dovecot lists and fetches every message, old and delivered.
        for login, _ in USERS:
            session = self.server.login(login)
            status, folders = session.list()
            self.assertEqual(status, "OK")
            names = sorted(re.search(rb'"([^"]+)"$|(\S+)$', line).group(0).strip(b'"').decode()
                           for line in folders)
            self.assertEqual(names, ["INBOX", "Sent", "Trash"], login)
            for folder in names:
                for flags, size, message, raw in fetch_all(session, folder):
                    self.assertEqual(size, len(raw), (login, folder))
                    self.assertIsNotNone(message["Subject"])
            session.logout()
        log = self.server.log()
        for word in ("Error", "Panic", "Fatal", "Corrupted"):
            self.assertNotIn(word, log)


def imap_name(text):
    """A folder name as an IMAP client sends it: in modified UTF-7."""
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", "UTF-7-IMAP"], input=text.encode(),
                          capture_output=True, check=True).stdout.decode("ascii")


class FoldersInOtherLanguages(unittest.TestCase):
    """Folders made by German and French clients, which Dovecot keeps in
    modified UTF-7: the size warning's table shows them as their users
    read them, and `sent =` finds the French Sent folder by its name."""

    def test_a_folder_is_found_and_shown_by_the_name_its_user_reads(self):
        dovecot_support.require(dovecot_support.DOVECOT)
        people = [("postmaster", "Postmaster"), ("franz", "Franz Huber"),
                  ("amelie", "Amélie Durand")]
        with Scratch() as scratch:
            root = os.path.join(scratch, "store")
            os.makedirs(root)
            server = dovecot_support.Dovecot(os.path.join(scratch, "dovecot"), people, homes=root)
            try:
                plan = {"franz": [("Entwürfe", 0, 1_200_000), ("INBOX", 0, 900_000)],
                        "amelie": [("Éléments envoyés", 30, 2000), ("Éléments envoyés", 40, 2000),
                                   ("Éléments envoyés", 1, 2000)]}
                for login, messages in plan.items():
                    session = server.login(login)
                    for folder in {folder for folder, _, _ in messages} - {"INBOX"}:
                        self.assertEqual(session.create('"%s"' % imap_name(folder))[0], "OK")
                    for number, (folder, days_old, size) in enumerate(messages):
                        name = folder if folder == "INBOX" else '"%s"' % imap_name(folder)
                        status, _ = session.append(name, "(\\Seen)", imap_date(days_old),
                                                   sample(login, "mail %d" % number, size))
                        self.assertEqual(status, "OK")
                    session.logout()
                # As Dovecot keeps them on the disk.
                self.assertTrue(os.path.isdir(os.path.join(root, "franz", "Maildir",
                                                           ".Entw&APw-rfe")))
                self.assertTrue(os.path.isdir(os.path.join(root, "amelie", "Maildir",
                                                           ".&AMk-l&AOk-ments envoy&AOk-s")))
                Store(root, DOMAIN, settings="users = %s\nsent = Éléments envoyés\n"
                      % server.users_file)
                work = work_directory(scratch, postkeep(DOMAIN, root, limit=LIMIT_KB,
                                                        admins=("Postmaster", "", "", "")))
                result = run_korvel(work, "/ALL", "/M", environment={"KORVEL_STATUS": "1"})
                console = result.stdout.decode("cp437")
                self.assertEqual(result.returncode, 0, console + result.stderr.decode())
                self.assertNotIn("Not done as asked", console)
                session = server.login("franz")
                [warning] = [message for _, _, message, _ in fetch_all(session)
                             if str(message["Subject"]).startswith("Your mailbox size is")]
                session.logout()
                table = warning.get_body(("plain",)).get_content().replace("\r\n", "\n")
                self.assertRegex(table, r"\n  Entwürfe +1 +\d+ KBytes")
                self.assertNotIn("&APw-", table)
                with open(os.path.join(work, "MSGLOG.TMP"), "rb") as file:
                    listing = file.read().decode("cp437")
                [row] = [line for line in listing.split("\r\n") if line.startswith("Am")]
                total, kept, _, aged = row[20:].split()
                self.assertEqual((total, kept, aged), ("3", "1", "2"), listing)
                session = server.login("amelie")
                [old] = [message for _, _, message, _ in fetch_all(session)
                         if "Message Log" in str(message["Subject"])]
                session.logout()
                self.assertIn("2 msgs", str(old["Subject"]))
            finally:
                server.stop()


class Etiquette(unittest.TestCase):
    """A warning is no mail a person sent: a user's vacation script (Sieve,
    run by Dovecot's own delivery) answers it with nothing."""

    def test_a_vacation_responder_stays_silent(self):
        dovecot_support.require(dovecot_support.DOVECOT)
        if not os.path.exists("/usr/lib/dovecot/modules/lib90_sieve_plugin.so"):
            if os.environ.get("KORVEL_REQUIRE_DOVECOT"):
                raise RuntimeError("dovecot-sieve is not installed")
            self.skipTest("dovecot-sieve is not installed")
        with Scratch() as scratch:
            root = os.path.join(scratch, "store")
            os.makedirs(root)
            replies = os.path.join(scratch, "replies")
            os.makedirs(replies)
            os.chmod(replies, 0o1777)
            sendmail = os.path.join(scratch, "sendmail")
            with open(sendmail, "w") as file:
                file.write("#!/bin/sh\ncat > %s/reply.$$\n" % replies)
            os.chmod(sendmail, 0o755)
            server = dovecot_support.Dovecot(
                os.path.join(scratch, "dovecot"), [("vic", "Vic Away"), ("postmaster", "")],
                homes=root,
                extra=["protocol lda {", "  mail_plugins = $mail_plugins sieve", "}",
                       "plugin {", "  sieve = file:~/sieve;active=~/.dovecot.sieve", "}",
                       "sendmail_path = " + sendmail,
                       "postmaster_address = postmaster@" + DOMAIN])
            try:
                home = os.path.join(root, "vic")
                with open(os.path.join(home, ".dovecot.sieve"), "w") as file:
                    file.write('require ["vacation"];\nvacation :days 1 :addresses '
                               '["vic@%s"] "I am away.";\n' % DOMAIN)
                owner = os.stat(home)
                os.chown(os.path.join(home, ".dovecot.sieve"), owner.st_uid, owner.st_gid)
                store = Store(root, DOMAIN, settings="users = %s\nmail = %%h/Maildir\n"
                              "deliver = /usr/lib/dovecot/dovecot-lda -c %s -d %%u -f "
                              "postmaster@%s\n" % (server.users_file, server.config, DOMAIN))
                work = os.path.join(scratch, "work")
                os.makedirs(work)
                with open(os.path.join(work, "KV_USER.RPT"), "w", newline="") as file:
                    file.write("Message: \r\nFrom: Veldrane\r\nTo: vic\r\nPriority: URGENT\r\n"
                               "Subject: Your mailbox size is 2107 KBytes.\r\nContents:\r\n"
                               "    tidy up\r\n")
                result = run_program("IMPORT", store, "@KV_USER.RPT", cwd=work)
                self.assertEqual(result.returncode, 0, result.stderr)
                session = server.login("vic")
                try:
                    [(_, _, message, _)] = fetch_all(session)
                finally:
                    session.logout()
                self.assertEqual(message["Auto-Submitted"], "auto-generated")
                self.assertEqual(os.listdir(replies), [], "a vacation response was sent")
                # The script does answer mail a person sent.
                with open(os.path.join(work, "mail.eml"), "wb") as file:
                    file.write(b"From: friend@example.net\nTo: vic@example.org\n"
                               b"Subject: hello\n\nhi\n")
                with open(os.path.join(work, "mail.eml"), "rb") as mail:
                    subprocess.run(["/usr/lib/dovecot/dovecot-lda", "-c", server.config, "-d",
                                    "vic", "-f", "friend@example.net"], stdin=mail, check=True)
                self.assertEqual(len(os.listdir(replies)), 1, server.log())
            finally:
                server.stop()


if __name__ == "__main__":
    unittest.main()
