# SPDX-License-Identifier: MIT
"""The IMAP programs on a bare IMAP4rev1 server, GNU mailutils' imap4d
(Debian's mailutils-imap4d): it offers none of LIST-STATUS, STATUS=SIZE,
SPECIAL-USE, WITHIN and ESEARCH, so every figure comes through the
fallbacks. imap4d serves the user running it (preauth, mbox folders in a
scratch directory), one process a connection, as inetd would start it."""

import getpass
import imaplib
import os
import shutil
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from imap_support import DAY, Scratch, Store, imap_date, message, rows  # noqa: E402

IMAP4D = shutil.which("imap4d") or "/usr/sbin/imap4d"


class Imap4d:
    """imap4d on a loopback port: each connection handed to a process of
    its own in inetd mode."""

    def __init__(self, directory):
        os.makedirs(os.path.join(directory, "spool"))
        os.makedirs(os.path.join(directory, "home"))
        self.user = getpass.getuser()
        open(os.path.join(directory, "spool", self.user), "w").close()
        self.config = os.path.join(directory, "imap4d.conf")
        with open(self.config, "w") as file:
            file.write('mailbox {\n  mailbox-pattern "%s/spool/${user}";\n  mailbox-type mbox;\n};\n'
                       'namespace personal {\n  prefix "" {\n    directory "%s/home";\n'
                       '    delimiter "/";\n  };\n};\npreauth stdio;\n'
                       % (directory, directory))
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.processes = []
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.processes.append(subprocess.Popen(
                [IMAP4D, "--inetd", "--preauth", "--no-site-config",
                 "--config-file=" + self.config],
                stdin=connection.fileno(), stdout=connection.fileno(), stderr=subprocess.DEVNULL))
            connection.close()

    def session(self):
        return imaplib.IMAP4("127.0.0.1", self.port)

    def stop(self):
        self.listener.close()
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            process.wait()


class OnABareServer(unittest.TestCase):
    def test_every_figure_comes_through_the_fallbacks(self):
        if not os.path.exists(IMAP4D):
            if os.environ.get("KORVEL_REQUIRE_IMAP"):
                raise RuntimeError("mailutils-imap4d is not installed")
            self.skipTest("mailutils-imap4d is not installed")
        with Scratch() as scratch:
            server = Imap4d(os.path.join(scratch, "imap4d"))
            self.addCleanup(server.stop)
            session = server.session()
            capabilities = session.capability()[1][0].decode().split()
            for extension in ("LIST-STATUS", "STATUS=SIZE", "SPECIAL-USE", "WITHIN", "ESEARCH"):
                self.assertNotIn(extension, capabilities)
            plan = [("INBOX", 0, 3000), ("INBOX", 40, 2000), ("Sent", 30, 1000),
                    ("Sent", 45, 1500), ("Sent", 2, 700), ("Trash", 20, 900)]
            for folder in ("Sent", "Trash"):
                session.create(folder)
            for number, (folder, days_old, size) in enumerate(plan):
                status, _ = session.append(folder, None, imap_date(days_old),
                                           message(server.user, "mail %d" % number, size))
                self.assertEqual(status, "OK")
            # What the server itself counts: every message's size, those of
            # Sent and Trash older than 10 days.
            sizes, old = {}, {}
            for folder in ("INBOX", "Sent", "Trash"):
                status, data = session.select(folder, readonly=True)
                status, data = session.fetch("1:*", "(RFC822.SIZE)")
                sizes[folder] = [int(item.split(b"RFC822.SIZE ")[1].rstrip(b")"))
                                 for item in data if item]
                before = time.strftime("%d-%b-%Y", time.gmtime(time.time() - 10 * DAY))
                status, found = session.search(None, "BEFORE", before)
                old[folder] = len(found[0].split())
            session.logout()
            store = Store(os.path.join(scratch, "store"), "imap://127.0.0.1:%d" % server.port,
                          admin=server.user,
                          settings="users = command echo %s\nas_user = none\n" % server.user)
            result = store.run("CHKSTAT", "MESSAGES/ALL")
            self.assertEqual(result.returncode, 0, result.stderr)
            total = sum(sum(folder) for folder in sizes.values())
            self.assertEqual(rows(result.stdout)[server.user],
                             [sum(len(folder) for folder in sizes.values()), total, 0, total])
            for request, folder in (("MESSAGES/MSGLOG/DAYS/10", "Sent"),
                                    ("MESSAGES/TRASHFOLD/DAYS/10", "Trash")):
                result = store.run("CHKSTAT", request)
                self.assertEqual(result.returncode, 0, result.stderr)
                messages, kept, size, aged = rows(result.stdout)[server.user]
                self.assertEqual((messages, size, aged),
                                 (len(sizes[folder]), sum(sizes[folder]), old[folder]), request)
            # Without LMTP a warning is appended to the INBOX as the user.
            with open(os.path.join(scratch, "KV_USER.RPT"), "w", newline="") as file:
                file.write("Message: \r\nFrom: Veldrane\r\nTo: %s\r\nSubject: Your mailbox size "
                           "is 2107 KBytes. The limit is 2000 KBytes.\r\nContents:\r\n"
                           "    over the limit\r\n" % server.user)
            result = store.run("IMPORT", "@KV_USER.RPT", cwd=scratch)
            self.assertEqual(result.returncode, 0, result.stderr)
            session = server.session()
            status, data = session.select("INBOX", readonly=True)
            status, data = session.fetch(data[0].decode(), "(BODY.PEEK[HEADER.FIELDS (X-MAILER)])")
            session.logout()
            self.assertIn(b"KORVEL IMPORT for IMAP", data[0][1])


if __name__ == "__main__":
    unittest.main()
