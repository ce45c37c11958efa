# SPDX-License-Identifier: MIT
"""The doveadm programs against a userdb that attacks them, on a real
Dovecot of their own: logins that are options, masks and shell words, a
login that two userdbs hold, a full name with a blank line in it, a home
that cannot be read; each through the doveadm command, through an ssh
that hands its words to a shell as sshd does, and over the HTTP API.
Nothing may run, no user may be counted or warned for another, and each
is named. Then the answers Dovecot will not give, from a stand-in HTTP
server, and a doveadm behind a prefix that passes no standard input."""

import http.server
import os
import shutil
import sqlite3
import stat
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "maildir"))
sys.path.insert(0, HERE)
import dovecot_support  # noqa: E402
from storages_test import API_KEY, DOMAIN, Dovecot, Store, rows, run_korvel  # noqa: E402
from dovecot_support import DOVEADM, DOVECOT, free_port  # noqa: E402
from maildir_support import Scratch, postkeep, work_directory  # noqa: E402

# login, full name (from the SQL userdb), KBytes in the INBOX.
USERS = [
    ("postmaster", "Postmaster", 0),
    ("tam", "Tam Oakhurst", 1500),  # under the limit, unless counted twice
    ("ines", "Ines\n\nOakhurst", 100),  # a blank line: the next user's name would shift
    ("alex", "Alex Over", 2600),  # over the limit: the one user warned
    ("-u", "Dash", 100),
    ("a*", "Star", 100),
    ("z|touch${IFS}F", "Zed", 100),
    ("bob", "Bob", 100),
]
LIMIT_KB = 2000
FORBIDDEN = "F"  # what z|touch${IFS}F would make, run by a shell


def ssh_stand_in(directory):
    """An ssh that does what ssh and sshd do with the words after the
    host: joins them with blanks and hands them to a shell."""
    os.makedirs(directory, exist_ok=True)
    path = os.path.join(directory, "ssh")
    with open(path, "w") as file:
        file.write('#!/bin/sh\nwhile [ "${1#-}" != "$1" ]; do shift; done\nshift\n'
                   'exec /bin/sh -c "$*"\n')
    os.chmod(path, 0o755)
    return path


class Hostile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        dovecot_support.require(DOVECOT, DOVEADM)
        if not os.path.exists("/usr/lib/dovecot/modules/auth/libdriver_sqlite.so") and \
                not os.path.exists("/usr/lib/dovecot/libdriver_sqlite.so"):
            if os.environ.get("KORVEL_REQUIRE_DOVECOT"):
                raise RuntimeError("dovecot-sqlite is not installed")
            raise unittest.SkipTest("dovecot-sqlite is not installed")
        cls.scratch_context = Scratch()
        cls.scratch = cls.scratch_context.__enter__()
        directory = os.path.join(cls.scratch, "dovecot")
        os.makedirs(directory)
        root = os.geteuid() == 0
        # The users in SQL, whose values may hold any byte; tam also in a
        # passwd-file, a second userdb, as on a host that moved users.
        database = os.path.join(directory, "users.db")
        with sqlite3.connect(database) as db:
            db.execute("CREATE TABLE users (login TEXT, home TEXT, uid INTEGER, gid INTEGER, "
                       "korvel_name TEXT)")
            for number, (login, name, _) in enumerate(USERS):
                home = os.path.join(directory, "home", "u%d" % number)
                os.makedirs(home)
                if root:
                    os.chown(home, 5000 + number, 5000 + number)
                db.execute("INSERT INTO users VALUES (?, ?, ?, ?, ?)",
                           (login, home, 5000 + number if root else None,
                            5000 + number if root else None, name))
        cls.homes = {login: os.path.join(directory, "home", "u%d" % number)
                     for number, (login, _, _) in enumerate(USERS)}
        sql = os.path.join(directory, "sql.conf")
        with open(sql, "w") as file:
            file.write("driver = sqlite\nconnect = %s\n"
                       "user_query = SELECT home, uid, gid, korvel_name FROM users "
                       "WHERE login = '%%u'\n"
                       "iterate_query = SELECT login AS user FROM users\n" % database)
        twin = os.path.join(directory, "twin")
        with open(twin, "w") as file:
            file.write("tam:::::%s::\n" % cls.homes["tam"] if not root else
                       "tam::5001:5001::%s::\n" % cls.homes["tam"])
        userdb = ["userdb {", "  driver = sql", "  args = " + sql, "}",
                  "userdb {", "  driver = passwd-file", "  args = username_format=%u " + twin, "}"]
        cls.server = Dovecot(directory + "/server", "maildir:~/Maildir",
                             people=[(login, name.replace("\n", " ")) for login, name, _ in USERS],
                             homes=os.path.join(directory, "imap-homes"), userdb=userdb)
        for login, _, kilobytes in USERS:
            if kilobytes and login in ("tam", "ines", "alex", "bob"):
                session = cls.server.login(login)
                body = "\r\n".join("x" * 76 for _ in range(kilobytes * 1000 // 78))
                session.append("INBOX", "(\\Seen)", None,
                               ("Subject: mail\r\n\r\n%s\r\n" % body).encode())
                session.logout()
        cls.stand_in = ssh_stand_in(os.path.join(cls.scratch, "bin"))

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "server"):
            cls.server.stop()
        if hasattr(cls, "scratch_context"):
            cls.scratch_context.__exit__(None, None, None)

    def transports(self):
        config = self.server.config
        return {
            "command": Store(os.path.join(self.scratch, "command"), self.server,
                             "name = korvel_name\n"),
            "ssh": Store(os.path.join(self.scratch, "ssh"), self.server,
                         "name = korvel_name\ndoveadm = %s -T mail1 %s -c %s\n"
                         % (self.stand_in, DOVEADM, config)),
            "api": Store(os.path.join(self.scratch, "api"), self.server, "name = korvel_name\n",
                         http=True),
        }

    def test_nothing_runs_and_nobody_is_counted_or_warned_for_another(self):
        for transport, store in self.transports().items():
            with self.subTest(transport=transport):
                work = work_directory(os.path.join(self.scratch, "run-" + transport),
                                      postkeep(DOMAIN, store.root, limit=LIMIT_KB,
                                               admins=("postmaster", "", "", "")))
                before = {login: len(self.server.inbox(login)) for login in ("tam", "ines",
                                                                              "alex", "bob")}
                listing = store.run("CHKSTAT", "MESSAGES/ALL", cwd=work)
                result = run_korvel(work, "/ALL")
                for directory in (work, store.root, self.scratch):
                    self.assertFalse(os.path.exists(os.path.join(directory, FORBIDDEN)),
                                     "a login ran as a shell's command")
                listed = rows(listing.stdout)
                said = listing.stderr.decode()
                # The twin is one user with one mailbox: 1,500 KBytes, not 3,000.
                self.assertLess(listed["Tam Oakhurst"][3], LIMIT_KB * 1000, listed)
                self.assertGreater(listed["Alex Over"][3], LIMIT_KB * 1000, listed)
                # The blank line moves no one onto the next user's name.
                self.assertIn("ines", listed)
                self.assertIn("the userdb field korvel_name of ines holds a line end", said)
                for login in ("-u", "a*"):
                    self.assertIn("the login %s would be read by doveadm as an option or a mask"
                                  % login, said)
                    self.assertNotIn(login, listed)
                self.assertNotIn("twice", said)
                got = {login: self.server.inbox(login)[count:] for login, count in before.items()}
                self.assertEqual([str(m["Subject"]) for m in got["tam"] + got["ines"] + got["bob"]],
                                 [], transport)
                [warning] = got["alex"]
                self.assertRegex(str(warning["Subject"]),
                                 r"^Your mailbox size is %d KBytes\." % (listed["Alex Over"][3] // 1000))
                self.assertEqual(result.returncode, 69, "left-out logins: not done as asked")

    def test_a_home_that_cannot_be_read_is_named_and_the_run_not_done(self):
        if os.geteuid() != 0:
            self.skipTest("doveadm reads a home as its user only when started as root")
        home = self.homes["bob"]
        os.chmod(home, 0)
        try:
            for transport, store in self.transports().items():
                with self.subTest(transport=transport):
                    for request in ("MESSAGES/ALL", "MESSAGES/MSGLOG/DAYS/10"):
                        result = store.run("CHKSTAT", request)
                        self.assertEqual(result.returncode, 1, transport)
                        self.assertIn(b"the mailbox of bob cannot be read", result.stderr)
                        self.assertIn(b"the mailbox of bob is left out of the listing",
                                      result.stderr)
                        self.assertNotIn("bob", rows(result.stdout), "never a row of zeros")
        finally:
            os.chmod(home, 0o700)


class Answers(http.server.BaseHTTPRequestHandler):
    """Answers Dovecot will not give, one a path."""
    BODIES = {
        "/empty-array/doveadm/v1": b"[]",
        "/empty-object/doveadm/v1": b"{}",
        "/no-user-list/doveadm/v1": b'[["doveadmResponse",{},"u"]]',
        "/number-tag/doveadm/v1": b'[["doveadmResponse",{"userList":["tam"]},7]]',
    }

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path == "/endless/doveadm/v1":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.end_headers()
            self.wfile.write(b'[["doveadmResponse",{"userList":["')
            try:
                while True:
                    self.wfile.write(b"a" * 65536)
                    time.sleep(0.01)
            except OSError:
                return
        body = self.BODIES.get(self.path, b"")
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Unanswered(unittest.TestCase):
    """An answer that is no answer makes no listing, and says so."""

    def test_an_answer_dovecot_would_not_give_is_no_listing(self):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answers)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        try:
            with Scratch() as scratch:
                for path, said in (("empty-array", b"an answer without its entry"),
                                   ("empty-object", b"an answer of another shape"),
                                   ("no-user-list", b"an answer without its user list"),
                                   ("number-tag", b"an entry of another shape"),
                                   ("endless", b"a value longer than 1 MiB")):
                    with self.subTest(path=path):
                        fake = type("Server", (), {"address": "127.0.0.1",
                                                   "http_port": server.server_port})
                        store = Store(os.path.join(scratch, path), fake, http=True)
                        with open(os.path.join(store.root, "korvel-doveadm.conf"), "a") as file:
                            file.write("timeout = 20\n")
                        with open(os.path.join(store.root, "korvel-doveadm.conf")) as file:
                            text = file.read().replace("/doveadm/v1", "/%s/doveadm/v1" % path)
                        with open(os.path.join(store.root, "korvel-doveadm.conf"), "w") as file:
                            file.write(text)
                        result = store.run("CHKSTAT", "MESSAGES/ALL")
                        self.assertEqual(result.returncode, 1)
                        self.assertEqual(result.stdout, b"", "no listing, not one of zeros")
                        self.assertIn(said, result.stderr)
        finally:
            server.shutdown()

    def test_the_key_crosses_no_network_in_clear(self):
        with Scratch() as scratch:
            fake = type("Server", (), {"address": "192.0.2.1", "http_port": 8080})
            store = Store(os.path.join(scratch, "clear"), fake, http=True)
            result = store.run("CHKSTAT", "MESSAGES/ALL")
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"the API key would cross the network in clear", result.stderr)


class NoStandardInput(unittest.TestCase):
    """doveadm save behind a prefix that passes no standard input saves
    an empty message: that is no delivery."""

    def test_a_save_doveadm_never_read_fails(self):
        dovecot_support.require(DOVECOT, DOVEADM)
        with Scratch() as scratch:
            server = Dovecot(os.path.join(scratch, "dovecot"), "maildir:~/Maildir",
                             people=[("tam", "Tam Oakhurst")], http=False)
            try:
                prefix = os.path.join(scratch, "no-stdin")
                with open(prefix, "w") as file:
                    file.write('#!/bin/sh\nexec "$@" < /dev/null\n')
                os.chmod(prefix, 0o755)
                store = Store(os.path.join(scratch, "store"), server,
                              "doveadm = %s %s -c %s\n" % (prefix, DOVEADM, server.config))
                with open(os.path.join(store.root, "ADMIN.RPT"), "w", newline="") as file:
                    file.write("Message:\r\nTo: tam\r\nFrom: Veldrane\r\nSubject: report\r\n"
                               "Contents:\r\n" + "text\r\n" * 20000)
                result = store.run("IMPORT", "@ADMIN.RPT")
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(b"not delivered to tam:", result.stderr)
                self.assertIn(b"read nothing of the message", result.stderr)
            finally:
                server.stop()


if __name__ == "__main__":
    unittest.main()
