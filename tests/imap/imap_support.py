# SPDX-License-Identifier: MIT
"""What the IMAP programs' suites share: a Cyrus IMAP of its own from
Debian's packages unpacked (never installed: they conflict with
dovecot-imapd), an IMAP store's settings for the built programs, and
sessions as the administrator and as each user."""

import getpass
import glob
import imaplib
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "maildir"))
from maildir_support import BUILD, DAY, PASSWORD, Scratch  # noqa: E402,F401

PROGRAMS = os.path.join(BUILD, "imap")
# What imaplib sends but does not know by name.
for command in ("SETMETADATA", "GETMETADATA", "SETACL"):
    imaplib.Commands.setdefault(command, ("AUTH", "SELECTED"))
DOMAIN = "example.org"
ADMIN_PASSWORD = "admin-secret"
USER_PASSWORD = "user-secret"
CYRUS_ROOT = os.environ.get("KORVEL_CYRUS_ROOT", "/var/cache/korvel-ci/cyrus/root")


def require_cyrus():
    """Skips the suite where Cyrus is not unpacked, unless CI says it must
    run (KORVEL_REQUIRE_IMAP)."""
    if os.path.exists(os.path.join(CYRUS_ROOT, "usr/lib/cyrus/bin/master")):
        return
    if os.environ.get("KORVEL_REQUIRE_IMAP"):
        raise RuntimeError("Cyrus is not unpacked in " + CYRUS_ROOT + " (see .ci/run)")
    raise unittest.SkipTest("Cyrus is not unpacked in " + CYRUS_ROOT)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_greeting(port, process, log, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as connection:
                if connection.recv(200).startswith(b"* "):
                    return
        except OSError:
            pass
        if process.poll() is not None:
            break
        time.sleep(0.05)
    raise RuntimeError("the server did not start: " + log())


class Cyrus:
    """Cyrus IMAP 3.6 in `directory`: imapd on a loopback port, lmtpd on a
    UNIX socket, users in a sasldb of its own, the administrator `cyrus`.
    Run by root, it serves as `nobody`."""

    def __init__(self, directory, users, admin="cyrus"):
        self.directory = directory
        self.admin = admin
        self.port = free_port()
        self.lmtp = os.path.join(directory, "socket", "lmtp")
        binaries = os.path.join(CYRUS_ROOT, "usr/lib/cyrus/bin")
        libraries = sorted({os.path.dirname(path) for path in
                            glob.glob(os.path.join(CYRUS_ROOT, "**/*.so*"), recursive=True)})
        self.environment = dict(os.environ, LD_LIBRARY_PATH=":".join(libraries))
        for part in ("conf", "spool", "socket", "run"):
            os.makedirs(os.path.join(directory, part))
        config = os.path.join(directory, "imapd.conf")
        self.config = config
        runner = "nobody" if os.geteuid() == 0 else getpass.getuser()
        with open(config, "w") as file:
            file.write("\n".join([
                "configdirectory: %s/conf" % directory, "partition-default: %s/spool" % directory,
                "admins: " + admin, "servername: localhost", "unixhierarchysep: yes",
                "allowplaintext: yes", "sasl_pwcheck_method: auxprop",
                "sasl_auxprop_plugin: sasldb", "sasl_sasldb_path: %s/sasldb2" % directory,
                "sasl_mech_list: PLAIN", "cyrus_user: " + runner,
                "lmtpsocket: " + self.lmtp, "idlesocket: %s/socket/idle" % directory,
                "notifysocket: %s/socket/notify" % directory,
                "mboxname_lockpath: %s/run/lock" % directory, "proc_path: %s/run/proc" % directory,
                "quotawarn: 90", ""]))
        with open(os.path.join(directory, "cyrus.conf"), "w") as file:
            file.write("\n".join([
                "START {", '  recover cmd="%s/ctl_cyrusdb -C %s -r"' % (binaries, config), "}",
                "SERVICES {",
                '  imap cmd="%s/imapd -C %s" listen="127.0.0.1:%d" prefork=0'
                % (binaries, config, self.port),
                '  lmtpunix cmd="%s/lmtpd -C %s" listen="%s" prefork=0'
                % (binaries, config, self.lmtp),
                "}", "EVENTS {", "}", "DAEMON {", "}", ""]))
        saslpasswd2 = os.path.join(CYRUS_ROOT, "usr/sbin/saslpasswd2")
        for login in [admin] + list(users):
            subprocess.run([saslpasswd2, "-p", "-c", "-f", os.path.join(directory, "sasldb2"),
                            "-u", "localhost", login],
                           input=(ADMIN_PASSWORD if login == admin else USER_PASSWORD).encode(),
                           env=self.environment, check=True)
        if os.geteuid() == 0:
            entry = pwd.getpwnam("nobody")
            for path, folders, files in os.walk(directory):
                for name in [path] + [os.path.join(path, one) for one in folders + files]:
                    os.chown(name, entry.pw_uid, entry.pw_gid)
            os.chmod(os.path.join(directory, "sasldb2"), 0o644)
        self.process = subprocess.Popen(
            [os.path.join(binaries, "master"), "-C", config, "-M",
             os.path.join(directory, "cyrus.conf"), "-p", os.path.join(directory, "run/pid")],
            env=self.environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        wait_for_greeting(self.port, self.process, self.output)

    def output(self):
        if self.process.poll() is None:
            return "(still running)"
        return self.process.stdout.read().decode(errors="replace")

    def url(self):
        return "imap://127.0.0.1:%d" % self.port

    def session(self, login=None):
        """A session as the administrator, or as `login` by proxy
        authorisation."""
        session = imaplib.IMAP4("127.0.0.1", self.port)
        if login is None:
            session.login(self.admin, ADMIN_PASSWORD)
        else:
            authorisation = ("%s\0%s\0%s" % (login, self.admin, ADMIN_PASSWORD)).encode()
            session.authenticate("PLAIN", lambda _: authorisation)
        return session

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


class Store:
    """korvel-imap.conf, the administrator's password and the secret in
    `root`."""

    def __init__(self, root, url, admin="cyrus", password=ADMIN_PASSWORD, settings=""):
        self.root = root
        os.makedirs(root, exist_ok=True)
        with open(os.path.join(root, "korvel-imap.conf"), "w") as file:
            file.write("domain = %s\nserver = %s\nadmin = %s\ntimeout = 20\n%s"
                       % (DOMAIN, url, admin, settings))
        with open(os.path.join(root, "korvel-imap.password"), "w") as file:
            file.write(password + "\n")
        os.chmod(os.path.join(root, "korvel-imap.password"), 0o600)
        subprocess.run([os.path.join(BUILD, "maildir", "korvel-maildir-secret"),
                        os.path.join(root, "korvel-imap.secret")],
                       input=PASSWORD.upper() + "\n", text=True, check=True)

    def run(self, name, *arguments, cwd=None, environment=None):
        command = [os.path.join(PROGRAMS, name + ".EXE"), DOMAIN.upper(), PASSWORD.upper(),
                   self.root.upper()]
        return subprocess.run(command + list(arguments), cwd=cwd or self.root,
                              capture_output=True, timeout=120,
                              env=dict(os.environ, **(environment or {})))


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


def imap_date(days_old):
    return imaplib.Time2Internaldate(time.time() - days_old * DAY)


def message(login, subject, size=0, sent_days_old=None):
    """A message for `login` of about `size` bytes; with `sent_days_old`,
    its Date: header that many days back."""
    body = "x" * max(0, size - 250)
    date = ""
    if sent_days_old is not None:
        date = "Date: %s\r\n" % time.strftime("%a, %d %b %Y %H:%M:%S +0000",
                                              time.gmtime(time.time() - sent_days_old * DAY))
    return ("From: friend@example.net\r\nTo: %s@%s\r\n%sSubject: %s\r\n\r\nHello.\r\n%s\r\n"
            % (login, DOMAIN, date, subject,
               "\r\n".join(body[i:i + 76] for i in range(0, len(body), 76)))).encode()


def from_korvel(session, mailbox="INBOX"):
    """The messages korvel's programs delivered into the mailbox, parsed."""
    import email
    import email.policy
    status, data = session.select(mailbox, readonly=True)
    assert status == "OK", data
    if not int(data[0]):
        return []
    status, data = session.fetch("1:*", "(BODY.PEEK[])")
    messages = [email.message_from_bytes(item[1], policy=email.policy.default)
                for item in data if isinstance(item, tuple)]
    return [one for one in messages if one["X-Mailer"] == "KORVEL IMPORT for IMAP"]
