# SPDX-License-Identifier: MIT
"""The doveadm programs on real Dovecots of their own, on loopback ports in
a scratch directory: one with mdbox storage, one with Maildir, both with
a passwd-file userdb. Mail goes in over IMAP with dates in the past;
korvel /ALL /M /T runs through its bundled interpreter with these
programs first on the PATH; every figure is checked against IMAP STATUS
and SEARCH, and every delivery read back over IMAP."""

import email
import email.policy
import imaplib
import os
import subprocess
import sys
import time
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "maildir"))
import dovecot_support  # noqa: E402
from dovecot_support import DOVEADM, DOVECOT, free_port  # noqa: E402
from maildir_support import (BUILD, DAY, PASSWORD, Scratch, postkeep,  # noqa: E402
                             work_directory)

PROGRAMS = os.path.join(BUILD, "doveadm")
DOMAIN = "example.org"
API_KEY = "korvel-test-api-key"
LIMIT_KB = 2000

# login, full name (a userdb field: no blanks there, so the names that
# have them come from the passwd-file's gecos in the other server).
USERS = [
    ("postmaster", "Postmaster"),
    ("tam", "Tam Oakhurst"),
    ("ines", "Ines Oakhurst"),
    ("alexandra", "Alexandra Featherstonehaugh-Smythe"),
    ("sam", "Sam Weller"),
    ("bob", ""),
    ("zoe", "Zoe Quiet"),
    ("never", "Never Logged In"),
]
# What each user's folders hold: (folder, days old, size).
PLAN = {
    "alexandra": [("INBOX", 0, 1_100_000), ("INBOX", 1, 1_000_000), ("Sent", 1, 2000)],
    "sam": [("Sent", 30, 3000), ("Sent", 45, 3000), ("Sent", 2, 3000), ("INBOX", 0, 5000)],
    "bob": [("Trash", 20, 1500), ("Trash", 1, 1500), ("INBOX", 40, 1500)],
    "zoe": [("INBOX", 50, 4000), ("Sent", 5, 1000), ("Trash", 3, 1000)],
    "tam": [("INBOX", 0, 1000)],
    "ines": [("INBOX", 0, 1000)],
    "postmaster": [],
}


class Dovecot(dovecot_support.Dovecot):
    """A server of these tests, USERS by default, each user's first name
    in the userdb field korvel_name (no blanks there), with its doveadm
    HTTP API on a port of its own unless `http` is false."""

    def __init__(self, directory, mail_location, address="127.0.0.1", people=None, http=True,
                 extra=(), **rest):
        self.http_port = free_port() if http else None
        if http:
            extra = list(extra) + [
                "doveadm_api_key = " + API_KEY, "service doveadm {", "  inet_listener http {",
                "    address = " + address, "    port = %d" % self.http_port, "  }", "}"]
        super().__init__(directory, people or USERS, mail_location, address=address,
                         extra_field=lambda login, name: "userdb_korvel_name=%s" % name.split(" ")[0]
                         if name else "", extra=extra, **rest)

    def fill(self, logins=None):
        for login, messages in PLAN.items():
            if logins is not None and login not in logins:
                continue
            session = self.login(login)
            for folder in ("Sent", "Trash"):
                session.create(folder)
            for number, (folder, days_old, size) in enumerate(messages):
                body = "x" * max(0, size - 200)
                text = ("From: friend@example.net\r\nTo: %s@%s\r\nSubject: mail %d\r\n\r\n%s\r\n"
                        % (login, DOMAIN, number,
                           "\r\n".join(body[i:i + 76] for i in range(0, len(body), 76))))
                status, _ = session.append(folder, "(\\Seen)",
                                           imaplib.Time2Internaldate(time.time() - days_old * DAY),
                                           text.encode())
                assert status == "OK"
            session.logout()

    def counts(self, login, folder, criteria="ALL"):
        """Messages of the folder (matching `criteria`) as IMAP tells."""
        session = self.login(login)
        try:
            status, data = session.select('"%s"' % folder, readonly=True)
            if status != "OK":
                return 0
            status, data = session.search(None, criteria)
            return len(data[0].split())
        finally:
            session.logout()

    def inbox(self, login):
        session = self.login(login)
        try:
            status, data = session.select("INBOX", readonly=True)
            if not int(data[0]):
                return []
            status, data = session.fetch("1:*", "(BODY.PEEK[])")
            return [email.message_from_bytes(item[1], policy=email.policy.default)
                    for item in data if isinstance(item, tuple)]
        finally:
            session.logout()

class Store:
    """korvel-doveadm.conf and the secret in `root`, for `server`: through
    the doveadm command, or with `http` through its HTTP API."""

    def __init__(self, root, server, settings="", http=False, key=API_KEY):
        self.root = root
        os.makedirs(root, exist_ok=True)
        if http:
            reach = "api = http://%s:%d/doveadm/v1\n" % (server.address, server.http_port)
            with open(os.path.join(root, "korvel-doveadm.key"), "w") as file:
                file.write(key + "\n")
            os.chmod(os.path.join(root, "korvel-doveadm.key"), 0o600)
        else:
            reach = "doveadm = %s -c %s\n" % (DOVEADM, server.config)
        # A doveadm through a proxy now and then hangs: asked again after
        # this long, not the default 300 s.
        with open(os.path.join(root, "korvel-doveadm.conf"), "w") as file:
            file.write("domain = %s\ntimeout = 15\n%s%s" % (DOMAIN, reach, settings))
        subprocess.run([os.path.join(BUILD, "maildir", "korvel-maildir-secret"),
                        os.path.join(root, "korvel-doveadm.secret")],
                       input=PASSWORD.upper() + "\n", text=True, check=True)

    def run(self, name, *arguments, cwd=None):
        command = [os.path.join(PROGRAMS, name + ".EXE"), DOMAIN.upper(), PASSWORD.upper(),
                   self.root.upper()]
        return subprocess.run(command + list(arguments), cwd=cwd or self.root, capture_output=True,
                              timeout=120)


def rows(listing):
    """A listing's rows between its rule and its Subtotal: name, numbers."""
    lines = listing.decode("cp437").split("\r\n")
    start = next(i for i, line in enumerate(lines) if line.startswith("-----")) + 1
    result = {}
    for line in lines[start:]:
        if not line.strip():
            continue
        if line.startswith("Subtotal"):
            break
        result[line[:20].strip()] = [int(word) for word in line[20:].split()]
    return result


def run_korvel(work, *options, environment=None):
    env = {"PATH": PROGRAMS + ":/usr/bin:/bin", "HOME": work, "KORVEL_STATUS": "1"}
    env.update(environment or {})
    return subprocess.run([os.path.join(BUILD, "korvel")] + list(options), cwd=work, env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=600)


class OnEachStorage:
    """The same checks on a server of each storage (the subclasses)."""

    STORAGE = None
    SETTINGS = "name = korvel_name\n"

    @classmethod
    def setUpClass(cls):
        dovecot_support.require(DOVECOT, DOVEADM)
        cls.scratch_context = Scratch()
        cls.scratch = cls.scratch_context.__enter__()
        cls.server = Dovecot(os.path.join(cls.scratch, "dovecot"), cls.STORAGE)
        cls.server.fill()
        cls.store = Store(os.path.join(cls.scratch, "store"), cls.server, cls.SETTINGS)

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "server"):
            cls.server.stop()
        if hasattr(cls, "scratch_context"):
            cls.scratch_context.__exit__(None, None, None)

    def listed(self, login):
        name = dict(USERS)[login]
        return self.NAMES.get(login, login) if name else login

    def test_the_listings_agree_with_imap(self):
        sizes = self.store.run("CHKSTAT", "MESSAGES/ALL")
        self.assertEqual(sizes.returncode, 0, sizes.stderr)
        # Nothing said but, through a proxy, now and then a question asked
        # again after doveadm hung.
        said = [line for line in sizes.stderr.split(b"\n")
                if line and not line.endswith(b"; asked again")]
        self.assertEqual(said, [])
        listed = rows(sizes.stdout)
        self.assertEqual(len(listed), len(USERS), listed)
        for login, _ in USERS:
            total = sum(self.server.counts(login, folder) for folder in ("INBOX", "Sent", "Trash"))
            self.assertEqual(listed[self.listed(login)[:20]][0], total, login)
        self.assertEqual(listed[self.listed("never")[:20]], [0, 0, 0, 0], "never logged in: nothing")
        before = time.strftime("%d-%b-%Y", time.localtime(time.time() - 10 * DAY))
        for request, folder in (("MESSAGES/MSGLOG/DAYS/10", "Sent"),
                                ("MESSAGES/TRASHFOLD/DAYS/ 10", "Trash")):
            result = self.store.run("CHKSTAT", *request.split(" "))
            self.assertEqual(result.returncode, 0, result.stderr)
            aged = rows(result.stdout)
            for login, _ in USERS:
                total, kept, _, old = aged[self.listed(login)[:20]]
                self.assertEqual(total, self.server.counts(login, folder), (login, folder))
                self.assertEqual(old, self.server.counts(login, folder, "BEFORE " + before),
                                 (login, folder))
                self.assertEqual(kept, total - old)

    def test_the_directory_lists_every_user_of_the_domain(self):
        result = self.store.run("EXPORT", "@NAMES.TMP", "DIRECTORY/LL/LR")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(self.store.root, "NAMES.TMP"), "rb") as file:
            directory = file.read().decode("cp437")
        for login, _ in USERS:
            self.assertIn("Name: %s\r\nAddr: %s@%s\r\n" % (self.listed(login), login, DOMAIN),
                          directory)

    def test_a_run_warns_exactly_the_users_it_should(self):
        work = work_directory(os.path.join(self.scratch, "run"),
                              postkeep(DOMAIN, self.store.root, limit=LIMIT_KB,
                                       admins=(self.listed("tam"), "ines", "", "")))
        before = {login: len(self.server.inbox(login)) for login, _ in USERS if login != "never"}
        result = run_korvel(work, "/ALL", "/M", "/T")
        console = result.stdout.decode("cp437")
        self.assertEqual(result.returncode, 0, console + result.stderr.decode())
        self.assertNotIn("Not done as asked", console)
        got = {}
        for login in before:
            messages = self.server.inbox(login)[before[login]:]
            got[login] = sorted(str(message["Subject"]) for message in messages)
        self.assertEqual(len(got["alexandra"]), 1)
        self.assertRegex(got["alexandra"][0], r"^Your mailbox size is 2\d\d\d KBytes\.")
        self.assertEqual(got["sam"], ["2 msgs in your Message Log Folder older than 10 days."])
        self.assertEqual(got["bob"], ["1  old messages in your Trash Folder, 10 days is the limit."])
        for quiet in ("zoe", "postmaster"):
            self.assertEqual(got[quiet], [], quiet)
        for admin in ("tam", "ines"):
            self.assertEqual(got[admin], [
                "1 user(s) are over limit of 2000 KBytes.",
                "1 user(s) have messages over 10 days in their Msg Log Folder.",
                "1 user(s) have messages over 10 days in their Trash Folder."], admin)

    def test_the_http_api_gives_the_same_listings_and_delivers(self):
        http = Store(os.path.join(self.scratch, "http"), self.api_server(), self.store_settings(),
                     http=True)
        for request in ("MESSAGES/ALL", "MESSAGES/MSGLOG/DAYS/10", "MESSAGES/TRASHFOLD/DAYS/10"):
            by_command = self.store.run("CHKSTAT", request)
            by_api = http.run("CHKSTAT", request)
            self.assertEqual(by_api.returncode, 0, by_api.stderr)
            self.assertEqual(by_api.stdout, by_command.stdout, request)
        with open(os.path.join(http.root, "NAMES.TMP"), "w"):
            pass
        by_api = http.run("EXPORT", "@NAMES.TMP", "DIRECTORY/LL/LR")
        by_command = self.store.run("EXPORT", "@NAMES.TMP", "DIRECTORY/LL/LR")
        self.assertEqual(by_api.stdout, by_command.stdout)
        with open(os.path.join(http.root, "NAMES.TMP"), "rb") as a, \
                open(os.path.join(self.store.root, "NAMES.TMP"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        # One request saves the message for every recipient.
        with open(os.path.join(http.root, "ADMIN.RPT"), "w", newline="") as file:
            file.write("Message:\r\nTo: zoe\r\nTo: postmaster\r\nFrom: Veldrane\r\n"
                       "Subject: over HTTP\r\nContents:\r\n.\r\n")
        before = {login: len(self.server.inbox(login)) for login in ("zoe", "postmaster")}
        result = http.run("IMPORT", "@ADMIN.RPT")
        self.assertEqual(result.returncode, 0, result.stderr)
        for login in ("zoe", "postmaster"):
            [message] = self.server.inbox(login)[before[login]:]
            self.assertEqual(str(message["Subject"]), "over HTTP")
            self.assertEqual(message["X-Mailer"], "KORVEL IMPORT for Dovecot")

    def test_age_saved_counts_by_the_date_dovecot_saved_a_message(self):
        """The mail was saved now, dated in the past: by its date some of
        it is old, by the save date (autoexpunge's clock) none is."""
        saved = Store(os.path.join(self.scratch, "saved"), self.api_server(),
                      self.store_settings() + "age = saved\n")
        by_date = rows(self.store.run("CHKSTAT", "MESSAGES/MSGLOG/DAYS/10").stdout)
        result = saved.run("CHKSTAT", "MESSAGES/MSGLOG/DAYS/10")
        self.assertEqual(result.returncode, 0, result.stderr)
        by_save = rows(result.stdout)
        self.assertGreater(sum(numbers[3] for numbers in by_date.values()), 0)
        self.assertEqual(sum(numbers[3] for numbers in by_save.values()), 0)
        self.assertEqual({name: numbers[0] for name, numbers in by_save.items()},
                         {name: numbers[0] for name, numbers in by_date.items()})

    def test_a_wrong_api_key_is_a_complaint_not_an_empty_listing(self):
        wrong = Store(os.path.join(self.scratch, "wrong-key"), self.api_server(), http=True,
                      key="not-the-key")
        result = wrong.run("CHKSTAT", "MESSAGES/ALL")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertIn(b"the API key was refused (HTTP 401)", result.stderr)

    def api_server(self):
        return self.server

    def store_settings(self):
        return self.SETTINGS

    def test_a_doveadm_that_cannot_answer_makes_no_listing(self):
        root = os.path.join(self.scratch, "broken")
        broken = Store(root, types.SimpleNamespace(config=os.path.join(root, "nowhere.conf")))
        for request in ("MESSAGES/ALL", "MESSAGES/MSGLOG/DAYS/10"):
            result = broken.run("CHKSTAT", request)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stdout, b"", "no listing, not one of zeros")
            self.assertIn(b"CHKSTAT: the users cannot be had:", result.stderr)


class OnMdbox(OnEachStorage, unittest.TestCase):
    STORAGE = "mdbox:~/mdbox"
    # Full names from the userdb field: one word each.
    NAMES = {login: name.split(" ")[0] for login, name in USERS if name}

    def test_a_doveadm_that_hangs_is_killed_and_asked_again(self):
        """The real doveadm behind a wrapper whose first call never
        answers, as a proxied doveadm now and then does."""
        root = os.path.join(self.scratch, "hangs")
        os.makedirs(root)
        marker, wrapper = os.path.join(root, "hung-once"), os.path.join(root, "doveadm")
        with open(wrapper, "w") as file:
            file.write('#!/bin/sh\nif [ ! -e %s ]; then touch %s; exec sleep 60; fi\n'
                       'exec %s -c %s "$@"\n' % (marker, marker, DOVEADM, self.server.config))
        os.chmod(wrapper, 0o755)
        store = Store(root, self.server, "timeout = 2\nname = korvel_name\n")
        with open(os.path.join(root, "korvel-doveadm.conf"), "a") as file:
            file.write("doveadm = %s\n" % wrapper)
        started = time.monotonic()
        result = store.run("CHKSTAT", "MESSAGES/ALL")
        self.assertLess(time.monotonic() - started, 30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"no answer after 2 s", result.stderr)
        self.assertIn(b"asked again", result.stderr)
        self.assertEqual(result.stdout, self.store.run("CHKSTAT", "MESSAGES/ALL").stdout)


class OnMaildir(OnEachStorage, unittest.TestCase):
    STORAGE = "maildir:~/Maildir"
    SETTINGS = None  # the passwd-file's gecos, set in setUpClass
    NAMES = {login: name for login, name in USERS if name}

    @classmethod
    def setUpClass(cls):
        cls.SETTINGS = ""
        super().setUpClass()
        cls.SETTINGS = "passwd = %s\n" % cls.server.users_file
        with open(os.path.join(cls.store.root, "korvel-doveadm.conf"), "a") as file:
            file.write(cls.SETTINGS)


class OnCluster(OnEachStorage, unittest.TestCase):
    """Two backends, one Maildir and one mdbox, each listening for doveadm,
    and a proxy in front whose passdb sends each user to its backend: the
    programs ask the proxy alone, and doveadm reaches each user's backend."""

    NAMES = {login: name.split(" ")[0] for login, name in USERS if name}
    FIRST = {"postmaster", "tam", "alexandra", "bob"}  # on the Maildir backend

    @classmethod
    def setUpClass(cls):
        dovecot_support.require(DOVECOT, DOVEADM)
        cls.scratch_context = Scratch()
        cls.scratch = cls.scratch_context.__enter__()
        doveadm_port = free_port()
        secret = ["doveadm_password = cluster-secret"]

        def backend(name, address, storage, logins):
            listener = ["service doveadm {", "  inet_listener {",
                        "    address = " + address, "    port = %d" % doveadm_port, "  }", "}"]
            return Dovecot(os.path.join(cls.scratch, name), storage, address=address,
                           users=logins, extra=secret + listener, http=False)

        others = {login for login, _ in USERS} - cls.FIRST
        cls.backends = []
        try:
            cls.start(backend, others, secret, doveadm_port)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def start(cls, backend, others, secret, doveadm_port):
        cls.backends.append(backend("maildir", "127.0.0.2", "maildir:~/Maildir", cls.FIRST))
        cls.backends.append(backend("mdbox", "127.0.0.3", "mdbox:~/mdbox", others))
        home_of = {login: cls.backends[0] if login in cls.FIRST else cls.backends[1]
                   for login, _ in USERS}
        cls.proxy = Dovecot(os.path.join(cls.scratch, "proxy"), "maildir:~/Maildir",
                            extra=secret + ["doveadm_port = %d" % doveadm_port],
                            proxy_to=home_of)
        for server in cls.backends:
            server.fill({login for login, home in home_of.items() if home is server})
        # IMAP is read from each user's own backend; the programs ask the
        # proxy alone.
        cls.server = Backends(home_of)
        cls.store = Store(os.path.join(cls.scratch, "store"), cls.proxy, "name = korvel_name\n")

    @classmethod
    def tearDownClass(cls):
        for server in getattr(cls, "backends", []) + [getattr(cls, "proxy", None)]:
            if server is not None:
                server.stop()
        if hasattr(cls, "scratch_context"):
            cls.scratch_context.__exit__(None, None, None)


    def api_server(self):
        return self.proxy

    def store_settings(self):
        return "name = korvel_name\n"


class FoldersInOtherLanguages(unittest.TestCase):
    """Folders made by German and French clients: doveadm names them in
    UTF-8, so `sent = Éléments envoyés` finds the French Sent folder and
    the size warning's table shows the German one as its user reads it."""

    def test_a_folder_is_found_and_shown_by_the_name_its_user_reads(self):
        dovecot_support.require(DOVECOT, DOVEADM)
        people = [("postmaster", "Postmaster"), ("franz", "Franz Huber"),
                  ("amelie", "Amélie Durand")]
        with Scratch() as scratch:
            server = Dovecot(os.path.join(scratch, "dovecot"), "mdbox:~/mdbox", people=people,
                             http=False)
            try:
                plan = {"franz": [("Entwürfe", 0, 1_200_000), ("INBOX", 0, 900_000)],
                        "amelie": [("Éléments envoyés", 30, 2000), ("Éléments envoyés", 40, 2000),
                                   ("Éléments envoyés", 1, 2000)]}
                for login, messages in plan.items():
                    session = server.login(login)
                    for number, (folder, days_old, size) in enumerate(messages):
                        name = folder
                        if folder != "INBOX":
                            # As an IMAP client names it: in modified UTF-7.
                            name = '"%s"' % subprocess.run(
                                ["iconv", "-f", "UTF-8", "-t", "UTF-7-IMAP"],
                                input=folder.encode(), capture_output=True,
                                check=True).stdout.decode("ascii")
                            session.create(name)
                        status, _ = session.append(
                            name, "(\\Seen)",
                            imaplib.Time2Internaldate(time.time() - days_old * DAY),
                            ("From: friend@example.net\r\nTo: %s@%s\r\nSubject: mail %d\r\n\r\n%s"
                             "\r\n" % (login, DOMAIN, number, "x" * 70 + "\r\n") * 1).encode()
                            + b"y" * size)
                        self.assertEqual(status, "OK")
                    session.logout()
                store = Store(os.path.join(scratch, "store"), server,
                              "passwd = %s\nsent = Éléments envoyés\n" % server.users_file)
                work = work_directory(scratch, postkeep(DOMAIN, store.root, limit=LIMIT_KB,
                                                        admins=("Postmaster", "", "", "")))
                # A dry run first: nothing delivered, each message kept.
                held = [len(server.inbox(login)) for login, _ in people]
                result = run_korvel(work, "/ALL", "/M", environment={"KORVEL_DRY_RUN": "dry"})
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual([len(server.inbox(login)) for login, _ in people], held)
                self.assertEqual(sorted(name for name in os.listdir(os.path.join(work, "dry"))
                                        if name.endswith(".eml")),
                                 ["001-warning-size-franz.eml", "002-report-size-postmaster.eml",
                                  "003-warning-msglog-amelie.eml",
                                  "004-report-msglog-postmaster.eml"])
                self.assertIn(b'IMPORT: "Am\xc3\xa9lie Durand" would reach its address '
                              b"amelie@example.org (003-warning-msglog-amelie.eml)",
                              result.stderr)
                result = run_korvel(work, "/ALL", "/M")
                console = result.stdout.decode("cp437")
                self.assertEqual(result.returncode, 0, console + result.stderr.decode())
                self.assertNotIn("Not done as asked", console)
                with open(os.path.join(work, "MSGLOG.TMP"), "rb") as file:
                    listed = rows(file.read())
                self.assertEqual(listed["Amélie Durand"][0], 3)
                self.assertEqual(listed["Amélie Durand"][3], 2)
                [warning] = [message for message in server.inbox("franz")
                             if str(message["Subject"]).startswith("Your mailbox size is")]
                table = warning.get_body(("plain",)).get_content().replace("\r\n", "\n")
                self.assertRegex(table, r"\n  Entwürfe +1 +\d+ KBytes", result.stderr.decode())
                [old] = [message for message in server.inbox("amelie")
                         if "Message Log" in str(message["Subject"])]
                self.assertIn("2 msgs", str(old["Subject"]))
                # What the store tells of one user, asked of that user alone.
                self.assertIn("Your Sent folder holds 2 messages older than 10 days",
                              old.get_body(("plain",)).get_content())
            finally:
                server.stop()


class Backends:
    """IMAP of a cluster's users, each on its own backend."""

    def __init__(self, home_of):
        self.home_of = home_of

    def counts(self, login, *arguments):
        return self.home_of[login].counts(login, *arguments)

    def inbox(self, login):
        return self.home_of[login].inbox(login)


if __name__ == "__main__":
    unittest.main()
