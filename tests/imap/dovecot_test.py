# SPDX-License-Identifier: MIT
"""The IMAP programs on a Dovecot of their own (a master user, LMTP): the
listings equal those of the doveadm programs on the same store byte for
byte; korvel /ALL /M /T delivers by LMTP into each user's INBOX; and with
the server's extensions hidden (imap_capability), the fallbacks give the
same listings."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "maildir"))
import dovecot_support  # noqa: E402
from imap_support import (ADMIN_PASSWORD, BUILD, DOMAIN, PASSWORD, Scratch, Store,  # noqa: E402
                          from_korvel, imap_date, message, rows, run_korvel)
from maildir_support import postkeep, work_directory  # noqa: E402

USERS = [
    ("postmaster", "Postmaster"),
    ("tam", "Tam Oakhurst"),
    ("ines", "Ines Oakhurst"),
    ("alexandra", "Alexandra Featherstonehaugh-Smythe"),
    ("sam", "Sam Weller"),
    ("bob", ""),
    ("zoe", "Zoe Quiet"),
]
PLAN = {
    "alexandra": [("INBOX", 0, 1_100_000), ("INBOX", 1, 1_000_000), ("Sent", 1, 2000)],
    "sam": [("Sent", 30, 3000), ("Sent", 45, 3000), ("Sent", 2, 3000), ("INBOX", 0, 5000)],
    "bob": [("Trash", 20, 1500), ("Trash", 1, 1500), ("INBOX", 40, 1500)],
    "zoe": [("INBOX", 50, 4000), ("Sent", 5, 1000), ("Trash", 3, 1000)],
    "tam": [("INBOX", 0, 1000)],
    "ines": [("INBOX", 0, 1000)],
}
REQUESTS = ("MESSAGES/ALL", "MESSAGES/MSGLOG/DAYS/10", "MESSAGES/TRASHFOLD/DAYS/10")
# What a bare IMAP4rev1 server offers: none of the extensions the
# programs use when they are there.
BARE = "imap_capability = IMAP4rev1 LITERAL+ SASL-IR ID ENABLE IDLE"


class Dovecot(dovecot_support.Dovecot):
    """USERS, a master user `korvel` that may act as each, LMTP on a UNIX
    socket in the server's directory."""

    def __init__(self, directory, extra=(), extra_field=None):
        os.makedirs(directory)
        masters = os.path.join(directory, "masters")
        with open(masters, "w") as file:
            file.write("korvel:{PLAIN}%s\n" % ADMIN_PASSWORD)
        self.lmtp = os.path.join(directory, "run", "lmtp")
        super().__init__(directory, USERS, mail_location="maildir:~/Maildir", extra=[
            "protocols = imap lmtp", "auth_master_user_separator = *",
            "passdb {", "  driver = passwd-file",
            "  args = scheme=PLAIN username_format=%%u %s" % masters, "  master = yes",
            "  pass = yes", "}",
            "service lmtp {", "  unix_listener lmtp {", "    mode = 0666", "  }", "}",
            "disable_plaintext_auth = no"] + list(extra), extra_field=extra_field)

    def session(self, login):
        import imaplib
        session = imaplib.IMAP4(self.address, self.port)
        session.login("%s*korvel" % login, ADMIN_PASSWORD)
        return session


class OnDovecot(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        dovecot_support.require(dovecot_support.DOVECOT, dovecot_support.DOVEADM)
        cls.scratch_context = Scratch()
        cls.scratch = cls.scratch_context.__enter__()
        cls.addClassCleanup(cls.scratch_context.__exit__, None, None, None)
        cls.server = Dovecot(os.path.join(cls.scratch, "dovecot"))
        cls.addClassCleanup(cls.server.stop)
        for login, messages in PLAN.items():
            session = cls.server.session(login)
            for folder in ("Sent", "Trash"):
                session.create(folder)
            for number, (folder, days_old, size) in enumerate(messages):
                status, _ = session.append(folder, "(\\Seen)", imap_date(days_old),
                                           message(login, "mail %d" % number, size))
                assert status == "OK"
            session.logout()
        cls.settings = ("users = passwd %s\nlmtp = %s\n"
                        % (cls.server.users_file, cls.server.lmtp))

    def imap_store(self, name, settings):
        return Store(os.path.join(self.scratch, name), "imap://127.0.0.1:%d" % self.server.port,
                     admin="korvel", settings=settings)

    def doveadm_listing(self, request, server=None):
        server = server or self.server
        root = os.path.join(self.scratch, "doveadm-%d" % server.port)
        if not os.path.exists(root):
            os.makedirs(root)
            with open(os.path.join(root, "korvel-doveadm.conf"), "w") as file:
                file.write("domain = %s\ndoveadm = %s -c %s\npasswd = %s\n"
                           % (DOMAIN, dovecot_support.DOVEADM, server.config, server.users_file))
            subprocess.run([os.path.join(BUILD, "maildir", "korvel-maildir-secret"),
                            os.path.join(root, "korvel-doveadm.secret")],
                           input=PASSWORD.upper() + "\n", text=True, check=True)
        command = [os.path.join(BUILD, "doveadm", "CHKSTAT.EXE"), DOMAIN.upper(),
                   PASSWORD.upper(), root.upper(), request]
        result = subprocess.run(command, cwd=root, capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_the_listings_equal_the_doveadm_programs_byte_for_byte(self):
        for name, settings in (("master", "as_user = master\n"), ("authzid", "")):
            store = self.imap_store(name, self.settings + settings)
            for request in REQUESTS:
                result = store.run("CHKSTAT", request)
                self.assertEqual(result.returncode, 0, (name, request, result.stderr))
                self.assertEqual(result.stdout, self.doveadm_listing(request), (name, request))

    def test_a_run_delivers_by_lmtp_into_each_inbox(self):
        store = self.imap_store("run", self.settings + "as_user = master\n")
        work = work_directory(os.path.join(self.scratch, "run"),
                              postkeep(DOMAIN, store.root, limit=2000,
                                       admins=("Tam Oakhurst", "ines", "", "")))
        before = {login: len(from_korvel(self.server.session(login))) for login, _ in USERS}
        result = run_korvel(work, "/ALL", "/M", "/T")
        console = result.stdout.decode("cp437")
        self.assertEqual(result.returncode, 0, console + result.stderr.decode())
        self.assertNotIn("Not done as asked", console)
        got = {login: len(from_korvel(self.server.session(login))) - before[login]
               for login, _ in USERS}
        self.assertEqual(got, {"alexandra": 1, "sam": 1, "bob": 1, "tam": 3, "ines": 3,
                               "zoe": 0, "postmaster": 0})

    def test_without_the_extensions_the_fallbacks_count_the_same(self):
        """The server's own extensions hidden: STATUS a folder for
        LIST-STATUS, the sizes summed for STATUS=SIZE, the names for
        SPECIAL-USE, BEFORE a date for OLDER, SEARCH counted for ESEARCH."""
        bare = Dovecot(os.path.join(self.scratch, "bare"), extra=[BARE])
        self.addCleanup(bare.stop)
        session = bare.session("zoe")
        offered = session.capability()[1][0].decode().split()
        session.logout()
        for extension in ("LIST-STATUS", "STATUS=SIZE", "SPECIAL-USE", "WITHIN", "ESEARCH"):
            self.assertNotIn(extension, offered)
        for login, messages in PLAN.items():
            session = bare.session(login)
            for folder in ("Sent", "Trash"):
                session.create(folder)
            for number, (folder, days_old, size) in enumerate(messages):
                session.append(folder, "(\\Seen)", imap_date(days_old),
                               message(login, "mail %d" % number, size))
            session.logout()
        store = Store(os.path.join(self.scratch, "fallback"), "imap://127.0.0.1:%d" % bare.port,
                      admin="korvel",
                      settings="users = passwd %s\nas_user = master\n" % bare.users_file)
        # Whole days for BEFORE where OLDER counts seconds: the same old
        # messages, the mail dated far from the limit.
        for request in REQUESTS:
            result = store.run("CHKSTAT", request)
            self.assertEqual(result.returncode, 0, (request, result.stderr))
            self.assertEqual(result.stdout, self.doveadm_listing(request, bare), request)


class FullMailbox(unittest.TestCase):
    def test_a_full_mailbox_is_named_by_the_servers_answer(self):
        """Dovecot's LMTP offers no IGNOREQUOTA: a warning to a mailbox past
        its quota is refused, and IMPORT names the refusal as LMTP gave it."""
        dovecot_support.require(dovecot_support.DOVECOT)
        with Scratch() as scratch:
            server = Dovecot(
                os.path.join(scratch, "dovecot"),
                extra=["mail_plugins = $mail_plugins quota", "plugin {",
                       "  quota = count:User quota", "  quota_vsizes = yes", "}"],
                extra_field=lambda login, name: "userdb_quota_rule=*:storage=10K"
                if login == "bob" else "")
            self.addCleanup(server.stop)
            session = server.session("bob")
            session.append("INBOX", "(\\Seen)", imap_date(1), message("bob", "big", 9000))
            session.logout()
            store = Store(os.path.join(scratch, "store"), "imap://127.0.0.1:%d" % server.port,
                          admin="korvel", settings="users = passwd %s\nlmtp = %s\n"
                          % (server.users_file, server.lmtp))
            with open(os.path.join(scratch, "KV_USER.RPT"), "w", newline="") as file:
                file.write("Message: \r\nFrom: Veldrane\r\nTo: bob\r\nTo: zoe\r\nSubject: Your "
                           "mailbox size is 2107 KBytes. The limit is 2000 KBytes.\r\n"
                           "Contents:\r\n" + "    over the limit\r\n" * 200)
            result = store.run("IMPORT", "@KV_USER.RPT", cwd=scratch)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertRegex(result.stderr.decode(), r"not delivered to bob: .*(uota|552)")
            self.assertIn(b"delivered to 1 recipient(s)", result.stdout)
            self.assertEqual(len(from_korvel(server.session("zoe"))), 1)
            self.assertEqual(from_korvel(server.session("bob")), [])


if __name__ == "__main__":
    unittest.main()
