# SPDX-License-Identifier: MIT
"""The IMAP programs on Cyrus IMAP 3.6, run from Debian's packages
unpacked in a scratch prefix (.ci/run fetches them): mail put in over
IMAP as each user with dates in the past, korvel /ALL /M /T run through
its bundled interpreter with these programs first on the PATH, every
figure checked against IMAP STATUS and SEARCH, every delivery (by LMTP)
read back over IMAP."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from imap_support import (ADMIN_PASSWORD, DAY, DOMAIN, PROGRAMS, Cyrus, Scratch,  # noqa: E402
                          Store, from_korvel, imap_date, message, require_cyrus, rows,
                          run_korvel)
from maildir_support import postkeep, work_directory  # noqa: E402

LIMIT_KB = 2000
USERS = [
    ("postmaster", "Postmaster"),
    ("tam", "Tam Oakhurst"),
    ("ines", "Ines Oakhurst"),
    ("alexandra", "Alexandra Featherstonehaugh-Smythe"),
    ("sam", "Sam Weller"),
    ("bob", ""),
    ("kim", "Kim Sent Items"),
    ("zoe", "Zoe Quiet"),
]
# What each user's folders hold: (folder, days old, size); kim's Sent is
# "Sent Items", marked by no SPECIAL-USE.
PLAN = {
    "alexandra": [("INBOX", 0, 1_100_000), ("INBOX", 1, 1_000_000), ("Sent", 1, 2000)],
    "sam": [("Sent", 30, 3000), ("Sent", 45, 3000), ("Sent", 2, 3000), ("INBOX", 0, 5000)],
    "bob": [("Trash", 20, 1500), ("Trash", 1, 1500), ("INBOX", 40, 1500)],
    "kim": [("Sent Items", 50, 1000), ("Sent Items", 1, 1000)],
    "zoe": [("INBOX", 50, 4000), ("Sent", 5, 1000), ("Trash", 3, 1000)],
    "tam": [("INBOX", 0, 1000)],
    "ines": [("INBOX", 0, 1000)],
    "postmaster": [],
}


class OnCyrus(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_cyrus()
        cls.scratch_context = Scratch()
        cls.scratch = cls.scratch_context.__enter__()
        cls.addClassCleanup(cls.scratch_context.__exit__, None, None, None)
        cls.server = Cyrus(os.path.join(cls.scratch, "cyrus"), [login for login, _ in USERS])
        cls.addClassCleanup(cls.server.stop)
        cls.fill()
        cls.names = os.path.join(cls.scratch, "names")
        with open(cls.names, "w") as file:
            file.write("".join("%s:x:::%s::\n" % (login, name) for login, name in USERS))
        cls.store = Store(os.path.join(cls.scratch, "store"), cls.server.url(),
                          settings="names = %s\nlmtp = %s\n" % (cls.names, cls.server.lmtp))
        cls.work = work_directory(cls.scratch, postkeep(DOMAIN, cls.store.root, limit=LIMIT_KB,
                                                        admins=("Tam Oakhurst", "ines", "", "")))

    @classmethod
    def fill(cls):
        admin = cls.server.session()
        for login, _ in USERS:
            folders = ["Sent Items"] if login == "kim" else ["Sent", "Trash"]
            for folder in [""] + folders:
                name = "user/" + login + ("/" + folder if folder else "")
                status, data = admin.create('"%s"' % name)
                assert status == "OK", (name, data)
        admin.logout()
        for login, messages in PLAN.items():
            session = cls.server.session(login)
            if login != "kim":
                for folder, use in (("Sent", "\\\\Sent"), ("Trash", "\\\\Trash")):
                    status, data = session._simple_command(
                        "SETMETADATA", folder, '(/private/specialuse "%s")' % use)
                    assert status == "OK", data
            for number, (folder, days_old, size) in enumerate(messages):
                status, _ = session.append('"%s"' % folder, "(\\Seen)", imap_date(days_old),
                                           message(login, "mail %d" % number, size))
                assert status == "OK"
            session.logout()

    def inbox(self, login):
        session = self.server.session(login)
        try:
            return from_korvel(session)
        finally:
            session.logout()

    def test_a_run_warns_exactly_the_users_it_should_and_reports_to_each_administrator(self):
        before = {login: len(self.inbox(login)) for login, _ in USERS}
        result = run_korvel(self.work, "/ALL", "/M", "/T")
        console = result.stdout.decode("cp437")
        self.assertEqual(result.returncode, 0, console + result.stderr.decode())
        self.assertNotIn("Not done as asked", console)
        self.assertIn(" 1 users found to have an oversized mailbox", console)
        warned = {login: [str(m["Subject"]) for m in self.inbox(login)[before[login]:]]
                  for login, _ in USERS}
        self.assertEqual(len(warned["alexandra"]), 1)
        self.assertRegex(warned["alexandra"][0], r"^Your mailbox size is 2\d\d\d KBytes\.")
        self.assertEqual(warned["sam"], ["2 msgs in your Message Log Folder older than 10 days."])
        self.assertEqual(warned["kim"], ["1 msgs in your Message Log Folder older than 10 days."])
        self.assertEqual(warned["bob"],
                         ["1  old messages in your Trash Folder, 10 days is the limit."])
        for quiet in ("zoe", "postmaster"):
            self.assertEqual(warned[quiet], [], quiet)
        for admin in ("tam", "ines"):
            self.assertEqual(sorted(warned[admin]), sorted([
                "1 user(s) are over limit of 2000 KBytes.",
                "2 user(s) have messages over 10 days in their Msg Log Folder.",
                "1 user(s) have messages over 10 days in their Trash Folder."]))
        # Where the space went, as IMAP STATUS counts it.
        [warning] = [m for m in self.inbox("alexandra")
                     if str(m["Subject"]).startswith("Your mailbox size is")][-1:]
        table = warning.get_body(("plain",)).get_content().replace("\r\n", "\n")
        self.assertRegex(table, r"\n  INBOX +2 +\d+ KBytes")
        self.assertRegex(table, r"\n  Sent +1 +\d+ KBytes")

    def test_the_listings_agree_with_imap(self):
        sizes = self.store.run("CHKSTAT", "MESSAGES/ALL")
        self.assertEqual(sizes.returncode, 0, sizes.stderr)
        admin = self.server.session()
        status, data = admin._simple_command("LIST", '""', '"user/*"', "RETURN",
                                             "(STATUS (MESSAGES SIZE))")
        totals = {}
        for line in admin.untagged_responses.get("STATUS", []):
            match = re.match(rb'"?user/([^/" ]+)[^(]*\(MESSAGES (\d+) SIZE (\d+)\)', line)
            messages, size = totals.get(match.group(1).decode(), (0, 0))
            totals[match.group(1).decode()] = (messages + int(match.group(2)),
                                               size + int(match.group(3)))
        admin.logout()
        names = dict(USERS)
        listed = rows(sizes.stdout)
        for login, (messages, size) in totals.items():
            row = listed[(names[login] or login)[:20]]
            self.assertEqual((row[0], row[1]), (messages, size), login)
        for request, folder in (("MESSAGES/MSGLOG/DAYS/10", "Sent"),
                                ("MESSAGES/TRASHFOLD/DAYS/10", "Trash")):
            result = self.store.run("CHKSTAT", request)
            self.assertEqual(result.returncode, 0, result.stderr)
            listed = rows(result.stdout)
            for login, name in USERS:
                mailbox = "Sent Items" if login == "kim" and folder == "Sent" else folder
                session = self.server.session(login)
                status, data = session.select('"%s"' % mailbox, readonly=True)
                old = 0
                if status == "OK":
                    status, found = session.search(None, "OLDER", str(10 * DAY))
                    old = len(found[0].split())
                session.logout()
                self.assertEqual(listed[(name or login)[:20]][3], old, (request, login))

    def test_age_sent_counts_by_the_date_header(self):
        """cyr_expire deletes by the Date: header: age = sent counts what
        it will delete, a message saved today with an old date among them."""
        session = self.server.session("zoe")
        session.append("Sent", "(\\Seen)", imap_date(0),
                       message("zoe", "dated back", 500, sent_days_old=60))
        session.logout()
        sent = Store(os.path.join(self.scratch, "by-sent"), self.server.url(),
                     settings="names = %s\nage = sent\n" % self.names)
        by_date = rows(self.store.run("CHKSTAT", "MESSAGES/MSGLOG/DAYS/10").stdout)
        result = sent.run("CHKSTAT", "MESSAGES/MSGLOG/DAYS/10")
        self.assertEqual(result.returncode, 0, result.stderr)
        by_sent = rows(result.stdout)
        self.assertEqual(by_date["Zoe Quiet"][3], 0)
        self.assertEqual(by_sent["Zoe Quiet"][3], 1)
        # By the day each was saved (SAVEDATE): all of it today.
        saved = Store(os.path.join(self.scratch, "by-saved"), self.server.url(),
                      settings="names = %s\nage = saved\n" % self.names)
        result = saved.run("CHKSTAT", "MESSAGES/MSGLOG/DAYS/10")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(by_date["Sam Weller"][3], 2)
        self.assertEqual(rows(result.stdout)["Sam Weller"][3], 0)
        session = self.server.session("zoe")
        session.select("Sent")
        status, found = session.search(None, "UNDELETED", "HEADER", "Subject", '"dated back"')
        session.store(found[0].decode(), "+FLAGS", "\\Deleted")
        session.expunge()
        session.logout()

    def test_a_full_mailbox_still_gets_its_warning(self):
        """lmtpd's IGNOREQUOTA: the warning reaches the mailbox that needs
        it, full as it is."""
        admin = self.server.session()
        status, data = admin._simple_command("SETQUOTA", "user/bob", "(STORAGE 1)")
        self.assertEqual(status, "OK", data)
        admin.logout()
        try:
            before = len(self.inbox("bob"))
            with open(os.path.join(self.scratch, "TRSHLOG.RPT"), "w", newline="") as file:
                file.write("Message: \r\nFrom: Trash Folder Date Checker\r\nTo: bob\r\n"
                           "Subject:1  old messages in your Trash Folder, 10 days is the limit.\r\n"
                           "Contents:\r\n    old mail\r\n")
            result = self.store.run("IMPORT", "@TRSHLOG.RPT", cwd=self.scratch)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(len(self.inbox("bob")), before + 1)
        finally:
            admin = self.server.session()
            admin._simple_command("SETQUOTA", "user/bob", "()")
            admin.logout()

    def test_the_test_sender_sends_one_warning_of_each_kind(self):
        before = len(self.inbox("sam"))
        result = subprocess.run([os.path.join(PROGRAMS, "korvel-imap-test"), "sam"],
                                cwd=self.work, capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"3 of 3 test warnings delivered to sam", result.stdout)
        self.assertEqual(len(self.inbox("sam")), before + 3)

    def test_a_dry_run_keeps_each_message_and_delivers_none(self):
        work = work_directory(os.path.join(self.scratch, "dry-run"),
                              postkeep(DOMAIN, self.store.root, limit=LIMIT_KB,
                                       admins=("Tam Oakhurst", "ines", "", "")))
        before = {login: len(self.inbox(login)) for login, _ in USERS}
        result = run_korvel(work, "/ALL", "/M", "/T", environment={"KORVEL_DRY_RUN": "dry"})
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual({login: len(self.inbox(login)) for login, _ in USERS}, before)
        kept = sorted(name for name in os.listdir(os.path.join(work, "dry"))
                      if name.endswith(".eml"))
        [sam] = [name for name in kept if name.endswith("-warning-msglog-sam.eml")]
        self.assertIn(b'"Sam Weller" would reach its address sam@example.org (%s)'
                      % sam.encode(), result.stderr)

    def test_what_fails_is_named_and_never_listed_as_empty(self):
        cases = [
            ("wrong-password", self.server.url(), "cyrus", "not-the-password",
             b"refused the login of cyrus"),
            ("down", "imap://127.0.0.1:1", "cyrus", ADMIN_PASSWORD, b"Couldn't connect to server"),
            ("no-admin", self.server.url(), "tam", "user-secret",
             b"is tam an administrator of the server?"),
        ]
        for name, url, admin, password, said in cases:
            store = Store(os.path.join(self.scratch, name), url, admin=admin, password=password)
            for request in ("MESSAGES/ALL", "MESSAGES/MSGLOG/DAYS/10"):
                result = store.run("CHKSTAT", request)
                self.assertEqual(result.returncode, 1, name)
                self.assertEqual(result.stdout, b"", "%s: no listing, not one of zeros" % name)
                self.assertIn(said, result.stderr, name)
        # A user of the passwd-file without a mailbox yet: listed with
        # nothing, as a mailbox no message reached; one whose own folder
        # refuses her: named, left out.
        users = os.path.join(self.scratch, "users")
        with open(users, "w") as file:
            file.write("zoe:x:::Zoe Quiet::\nghost:x:::Ghost::\nsam:x:::Sam Weller::\n")
        store = Store(os.path.join(self.scratch, "passwd-users"), self.server.url(),
                      settings="users = passwd %s\n" % users)
        result = store.run("CHKSTAT", "MESSAGES/ALL")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(rows(result.stdout)["Ghost"], [0, 0, 0, 0])
        admin = self.server.session()
        status, data = admin._simple_command("SETACL", '"user/zoe/Trash"', "zoe", "l")
        self.assertEqual(status, "OK", data)
        try:
            result = store.run("CHKSTAT", "MESSAGES/TRASHFOLD/DAYS/10")
            self.assertEqual(result.returncode, 1)
            self.assertEqual(sorted(rows(result.stdout)), ["Ghost", "Sam Weller"])
            self.assertIn(b"the mailbox of zoe cannot be read", result.stderr)
        finally:
            admin._simple_command("SETACL", '"user/zoe/Trash"', "zoe", "lrswipkxtecdan")
            admin.logout()


if __name__ == "__main__":
    unittest.main()
