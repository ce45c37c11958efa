# SPDX-License-Identifier: MIT
"""The installed package's korvel.service, run by a real systemd on a Dovecot
host set up as the manual pages say: the store's user vmail, the settings
in a directory the service cannot write, a user who never got mail, the
reminder pace, one record a night; then the doveadm programs through
their drop-in, by the command and over the HTTP API behind
IPAddressAllow=. Every run must end 0 with every warning delivered (or,
on the second night, held back), as an administrator would see it.

Run as root after the .deb is installed (.ci/run does); it boots systemd
in namespaces of its own (systemd_namespace.py) and changes /var/lib/korvel,
/var/log/korvel and /etc/systemd/system/korvel.service.d, which it leaves
as it found them."""

import email
import email.policy
import glob
import imaplib
import json
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from systemd_namespace import SystemdNamespace  # noqa: E402

DOMAIN = "example.org"
PASSWORD = "Example"
API_KEY = "korvel-unit-api-key"
EXAMPLES = "/usr/share/doc/korvel/examples"
LIBEXEC = "/usr/libexec/korvel"
DROP_INS = "/etc/systemd/system/korvel.service.d"
STATE = "/var/lib/korvel"
LOGS = "/var/log/korvel"
DAY = 86400
# login, full name, what its folders hold: (folder, days old, KBytes).
USERS = [
    ("postmaster", "Postmaster", []),
    ("tam", "Tam Oakhurst", [("INBOX", 0, 10)]),
    ("alex", "Alex Over", [("INBOX", 0, 1500), ("INBOX", 1, 1200)]),
    ("sam", "Sam Weller", [("Sent", 30, 3), ("Sent", 2, 3)]),
    ("bob", "Bob Trash", [("Trash", 20, 2)]),
    ("never", "Never Mailed", None),  # no home: never got mail
    ("idx", "Index Only", "index"),  # a Maildir of Dovecot's index files
]


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Host:
    """vmail, a Dovecot whose mail is vmail's, and a store under /srv."""

    def __init__(self):
        self.made_vmail = False
        try:
            pwd.getpwnam("vmail")
        except KeyError:
            subprocess.run(["useradd", "--system", "--no-create-home", "--shell",
                            "/usr/sbin/nologin", "vmail"], check=True)
            self.made_vmail = True
        entry = pwd.getpwnam("vmail")
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        # Outside /tmp: the service has a /tmp of its own.
        os.makedirs("/srv", exist_ok=True)
        self.root = tempfile.mkdtemp(prefix="korvel-unit-", dir="/srv")
        os.chmod(self.root, 0o755)
        self.store = os.path.join(self.root, "mail")
        os.makedirs(self.store)
        os.chown(self.store, self.uid, self.gid)
        for part in ("run", "state", "log"):
            os.makedirs(os.path.join(self.root, part))
        self.users = os.path.join(self.root, "users")
        with open(self.users, "w") as file:
            for login, name, _ in USERS:
                file.write("%s:{PLAIN}imap-secret:%d:%d:%s:%s/%s::\n"
                           % (login, self.uid, self.gid, name, self.store, login))
        self.imap_port, self.http_port = free_port(), free_port()
        self.config = os.path.join(self.root, "dovecot.conf")
        with open(self.config, "w") as file:
            file.write("\n".join([
                "protocols = imap", "listen = 127.0.0.1", "ssl = no",
                "base_dir = %s/run" % self.root, "state_dir = %s/state" % self.root,
                "log_path = %s/log/dovecot.log" % self.root,
                "mail_location = maildir:~/Maildir", "first_valid_uid = %d" % self.uid,
                "passdb {", "  driver = passwd-file",
                "  args = scheme=PLAIN username_format=%u " + self.users, "}",
                "userdb {", "  driver = passwd-file", "  args = username_format=%u " + self.users,
                "}",
                "service imap-login {", "  chroot =", "  inet_listener imap {",
                "    address = 127.0.0.1", "    port = %d" % self.imap_port, "  }",
                "  inet_listener imaps {", "    port = 0", "  }", "}",
                # As korvel-doveadm(8) says: the auth-userdb listener vmail's.
                "service auth {", "  unix_listener auth-userdb {", "    mode = 0660",
                "    user = vmail", "    group = vmail", "  }", "}",
                "doveadm_api_key = " + API_KEY,
                "service doveadm {", "  inet_listener http {", "    address = 127.0.0.1",
                "    port = %d" % self.http_port, "  }", "}", ""]))
        self.dovecot = subprocess.Popen(["dovecot", "-F", "-c", self.config],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while True:
            try:
                with socket.create_connection(("127.0.0.1", self.imap_port), timeout=2) as probe:
                    if probe.recv(100).startswith(b"* OK"):
                        break
            except OSError:
                pass
            if time.time() > deadline or self.dovecot.poll() is not None:
                raise RuntimeError("Dovecot did not start")
            time.sleep(0.05)
        self.fill()

    def fill(self):
        for login, _, plan in USERS:
            if plan is None:
                continue
            home = os.path.join(self.store, login)
            os.makedirs(home, exist_ok=True)
            os.chown(home, self.uid, self.gid)
            if plan == "index":
                # What a doveadm question leaves in a mailbox nothing reached.
                subprocess.run(["doveadm", "-c", self.config, "mailbox", "status", "-u", login,
                                "messages", "INBOX"], capture_output=True, check=True)
                for part in ("cur", "new", "tmp"):
                    shutil.rmtree(os.path.join(home, "Maildir", part), ignore_errors=True)
                continue
            session = self.login(login)
            for folder in ("Sent", "Trash"):
                session.create(folder)
            for folder, days_old, kilobytes in plan:
                body = "\r\n".join("x" * 76 for _ in range(kilobytes * 1000 // 78))
                session.append(folder, "(\\Seen)",
                               imaplib.Time2Internaldate(time.time() - days_old * DAY),
                               ("Subject: mail\r\n\r\n%s\r\n" % body).encode())
            session.logout()

    def login(self, login):
        session = imaplib.IMAP4("127.0.0.1", self.imap_port)
        session.login(login, "imap-secret")
        return session

    def inbox(self, login):
        """The subjects of the user's INBOX, from korvel's postmaster."""
        if login == "never":
            return []
        session = self.login(login)
        try:
            status, data = session.select("INBOX", readonly=True)
            if not int(data[0]):
                return []
            status, data = session.fetch("1:*", "(BODY.PEEK[HEADER])")
            subjects = []
            for item in data:
                if isinstance(item, tuple):
                    message = email.message_from_bytes(item[1], policy=email.policy.default)
                    if message["From"] and "postmaster@" in str(message["From"]):
                        subjects.append(str(message["Subject"]))
            return subjects
        finally:
            session.logout()

    def stop(self):
        self.dovecot.terminate()
        try:
            self.dovecot.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.dovecot.kill()
        shutil.rmtree(self.root, ignore_errors=True)
        if self.made_vmail:
            subprocess.run(["userdel", "vmail"], capture_output=True)


def secret(path, owner):
    subprocess.run([LIBEXEC + "/maildir/korvel-maildir-secret", path], input=PASSWORD.upper() + "\n",
                   text=True, check=True, capture_output=True)
    os.chown(path, owner.uid, owner.gid)


def write(path, text, mode=0o644):
    with open(path, "w", newline="") as file:
        file.write(text)
    os.chmod(path, mode)


def postkeep(popath):
    lines = ["[CCMAIL]", "PONAME      = " + DOMAIN, "POPASS      = " + PASSWORD,
             "POPATH      = " + popath, "", "[KORVEL.EXE]", "Admin1 = Tam Oakhurst", "Admin2 = ",
             "Admin3 = ", "Admin4 = ",
             "MailBoxSizeLimit = 2000", "Trashdays        = 10", "MsgLogDays       = 10"]
    return "\r\n".join(lines) + "\r\n"


def drop_in(example, store, network=False):
    """The shipped drop-in example as an administrator sets it up: the
    store's path, one record a night, and for the HTTP API its network."""
    with open(os.path.join(EXAMPLES, example)) as file:
        text = file.read()
    text = text.replace("ReadWritePaths=/var/mail/vhosts", "ReadWritePaths=" + store)
    text = text.replace("#Environment=KORVEL_RECORD=", "Environment=KORVEL_RECORD=")
    if network:
        for line in ("PrivateNetwork=no", "RestrictAddressFamilies=", "IPAddressAllow="):
            text = text.replace("#" + line, line)
    assert "ReadWritePaths=" + store in text and "Environment=KORVEL_RECORD=" in text
    os.makedirs(DROP_INS, exist_ok=True)
    write(os.path.join(DROP_INS, "korvel.conf"), text)


class NightlyService(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists("/usr/lib/systemd/system/korvel.service"):
            raise unittest.SkipTest("the package is not installed")
        cls.saved = []
        for path in (STATE, LOGS, DROP_INS):
            if os.path.exists(path):
                saved = path + ".saved-by-unit-test"
                os.rename(path, saved)
                cls.saved.append((path, saved))
        cls.host = Host()
        cls.journals = []
        cls.etc = tempfile.mkdtemp(prefix="korvel-unit-", dir="/etc")
        os.chmod(cls.etc, 0o755)
        try:
            cls.systemd = SystemdNamespace()
        except OSError as error:
            cls.tearDownClass()
            raise unittest.SkipTest(str(error)) if not os.environ.get("KORVEL_REQUIRE_SYSTEMD") \
                else RuntimeError(str(error))

    @classmethod
    def tearDownClass(cls):
        if os.environ.get("KORVEL_UNIT_JOURNAL"):
            with open(os.environ["KORVEL_UNIT_JOURNAL"], "w") as file:
                file.write("\n".join(getattr(cls, "journals", [])))
        if hasattr(cls, "systemd"):
            cls.systemd.stop()
        cls.host.stop()
        shutil.rmtree(cls.etc, ignore_errors=True)
        for path in (STATE, LOGS, DROP_INS, "/var/lib/private/korvel", "/var/log/private/korvel"):
            shutil.rmtree(path, ignore_errors=True)
        for path, saved in cls.saved:
            os.rename(saved, path)

    def night(self, settings_directory):
        """One start of korvel.service, as its timer makes it: its result,
        exit status, and the night's record."""
        os.makedirs(STATE, exist_ok=True)
        write(os.path.join(STATE, "POSTKEEP.INI"), postkeep(settings_directory))
        for name, text in (("KORVEL.TXT", "Your mailbox is over the size limit.\r\n"),
                           ("msglog.txt", "Your Sent folder holds old mail.\r\n"),
                           ("Trash.txt", "Your Trash holds old mail.\r\n")):
            write(os.path.join(STATE, name), text)
        for record in glob.glob(LOGS + "/run-*.json"):
            os.remove(record)
        self.systemd.run(["systemctl", "daemon-reload"])
        self.systemd.run(["systemctl", "start", "korvel.service"], check=False, timeout=600)
        shown = self.systemd.run(["systemctl", "show", "korvel.service", "-p", "Result",
                                  "-p", "ExecMainStatus"]).stdout
        journal = self.systemd.run(["journalctl", "-u", "korvel.service", "--no-pager", "-n", "60"],
                                   check=False).stdout
        fields = dict(line.split("=", 1) for line in shown.split())
        [record] = glob.glob(LOGS + "/run-%s.json" % time.strftime("%Y-%m-%d")) or [None]
        self.assertIsNotNone(record, journal)
        with open(record) as file:
            document = json.load(file)
        self.journals.append(journal)
        return fields, document, journal

    def warnings(self, document):
        return [row["warning"] for check in document["checks"] for row in check.get("rows", [])
                if "warning" in row]

    def test_a_maildir_host_then_doveadm_by_command_and_over_http(self):
        host = self.host
        # The Maildir programs; their settings where the service cannot write.
        maildir = os.path.join(self.etc, "maildir")
        os.makedirs(maildir)
        write(os.path.join(maildir, "korvel-maildir.conf"),
              "domain = %s\nusers = %s\nmail = %%h/Maildir\nremind = 7\n" % (DOMAIN, host.users))
        secret(os.path.join(maildir, "korvel-maildir.secret"), host)
        drop_in("korvel-mailhost.conf", host.store)
        fields, document, journal = self.night(maildir)
        self.assertEqual((fields["Result"], fields["ExecMainStatus"]), ("success", "0"), journal)
        warned = self.warnings(document)
        self.assertEqual(len(warned), 3, journal)
        self.assertTrue(all(w["delivered"] for w in warned), warned)
        self.assertEqual(document["not_done"], [])
        self.assertEqual(host.inbox("alex"),
                         [s for s in host.inbox("alex") if s.startswith("Your mailbox size is")])
        self.assertEqual(len(host.inbox("alex")), 1)
        self.assertEqual(len(host.inbox("sam")), 1)
        self.assertEqual(len(host.inbox("bob")), 1)
        self.assertEqual(len(host.inbox("tam")), 3, "the administrator's three reports")
        # The ledger where the service writes: its working directory.
        self.assertTrue(os.path.exists(os.path.join(STATE, "korvel-maildir.ledger")))
        # The second night, within the pace: held back, no failure.
        fields, document, journal = self.night(maildir)
        self.assertEqual((fields["Result"], fields["ExecMainStatus"]), ("success", "0"), journal)
        self.assertTrue(all(w.get("held_back") for w in self.warnings(document)), document)
        self.assertEqual(document["held_back"], {"warnings": 3})
        self.assertEqual(len(host.inbox("alex")), 1)
        # A warning to try, as korvel-maildir(8) gives the line.
        result = subprocess.run(
            "cd /var/lib/korvel && runuser -u vmail -- "
            "/usr/libexec/korvel/maildir/korvel-maildir-test sam",
            shell=True, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"korvel-maildir-test: 3 of 3 test warnings delivered to sam\n")

        # The doveadm programs, through doveadm itself, then over its API.
        for network in (False, True):
            doveadm = os.path.join(self.etc, "doveadm-http" if network else "doveadm")
            os.makedirs(doveadm)
            reach = ("api = http://127.0.0.1:%d/doveadm/v1\n" % host.http_port if network
                     else "doveadm = doveadm -c %s\n" % host.config)
            write(os.path.join(doveadm, "korvel-doveadm.conf"),
                  "domain = %s\n%spasswd = %s\n" % (DOMAIN, reach, host.users))
            secret(os.path.join(doveadm, "korvel-doveadm.secret"), host)
            if network:
                write(os.path.join(doveadm, "korvel-doveadm.key"), API_KEY + "\n", 0o600)
                os.chown(os.path.join(doveadm, "korvel-doveadm.key"), host.uid, host.gid)
            drop_in("korvel-doveadm.conf", host.store, network)
            before = {login: len(host.inbox(login)) for login in ("alex", "sam", "bob")}
            fields, document, journal = self.night(doveadm)
            self.assertEqual((fields["Result"], fields["ExecMainStatus"]), ("success", "0"),
                             journal)
            warned = self.warnings(document)
            self.assertEqual(len(warned), 3, journal)
            self.assertTrue(all(w["delivered"] for w in warned), warned)
            for login in before:
                self.assertEqual(len(host.inbox(login)), before[login] + 1, (network, login))


if __name__ == "__main__":
    unittest.main()
