# SPDX-License-Identifier: MIT
"""A private Dovecot for the tests that run korvel's programs against a
real mail server: its configuration, users file, log and state in a
scratch directory, listening on a loopback address only, never touching
/etc/dovecot, stopped by stop()."""

import grp
import imaplib
import os
import pwd
import shutil
import socket
import subprocess
import time
import unittest

DOVECOT = shutil.which("dovecot") or "/usr/sbin/dovecot"
DOVEADM = shutil.which("doveadm") or "/usr/bin/doveadm"
IMAP_PASSWORD = "imap-secret"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def require(*programs):
    """Skips the suite where a program is not installed, unless CI says
    the test must run (KORVEL_REQUIRE_DOVECOT)."""
    if all(os.path.exists(program) for program in programs):
        return
    if os.environ.get("KORVEL_REQUIRE_DOVECOT"):
        raise RuntimeError("dovecot-imapd is not installed")
    raise unittest.SkipTest("dovecot-imapd is not installed")


class Dovecot:
    """Dovecot serving `mail_location` to `people` ((login, full name),
    the full name the passwd-file's gecos), each with a home below `homes`
    (the directory's home/ by default), owned by a uid of its own when run
    as root. `users`: the logins of them served (all by default);
    `extra_field(login, name)`: a userdb extra field of a user's line;
    `proxy_to`: for a proxy, each login's backend (a Dovecot), which then
    serves no mail of its own; `userdb`: configuration lines of the userdbs
    in place of the users file's; `extra`: more configuration lines."""

    def __init__(self, directory, people, mail_location="maildir:~/Maildir", address="127.0.0.1",
                 homes=None, users=None, extra_field=None, proxy_to=None, extra=(), userdb=None):
        self.directory = directory
        self.address = address
        self.port = free_port()
        self.root = os.geteuid() == 0
        os.makedirs(os.path.join(directory, "log"))
        lines = []
        for number, (login, name) in enumerate(people):
            if users is not None and login not in users:
                continue
            field = extra_field(login, name) if extra_field else ""
            if proxy_to is not None:
                # No port: doveadm then reaches the backend on doveadm_port.
                lines.append("%s:{PLAIN}%s::::::proxy=y host=%s %s"
                             % (login, IMAP_PASSWORD, proxy_to[login].address, field))
                continue
            home = os.path.join(homes or os.path.join(directory, "home"), login)
            os.makedirs(home, exist_ok=True)
            if self.root:
                uid = 5000 + number
                os.chown(home, uid, uid)
                lines.append("%s:{PLAIN}%s:%d:%d:%s:%s::%s" % (login, IMAP_PASSWORD, uid, uid, name,
                                                              home, field))
            else:
                lines.append("%s:{PLAIN}%s:::%s:%s::%s" % (login, IMAP_PASSWORD, name, home,
                                                         field))
        self.users_file = os.path.join(directory, "users")
        with open(self.users_file, "w") as file:
            file.write("\n".join(lines) + "\n")
        config = [
            "protocols = imap", "listen = " + address, "ssl = no",
            "base_dir = %s/run" % directory, "state_dir = %s/state" % directory,
            "log_path = %s/log/dovecot.log" % directory,
            "mail_location = " + mail_location,
            "passdb {", "  driver = passwd-file",
            "  args = scheme=PLAIN username_format=%%u %s" % self.users_file, "}",
        ] + (list(userdb) if userdb is not None else [
            "userdb {", "  driver = passwd-file",
            "  args = username_format=%%u %s" % self.users_file, "}",
        ]) + [
            "service imap-login {", "  chroot =",
            "  inet_listener imap {", "    address = " + address, "    port = %d" % self.port, "  }",
            "  inet_listener imaps {", "    port = 0", "  }", "}",
        ] + list(extra)
        if address != "127.0.0.1":
            # Other loopback addresses are no secure connection to Dovecot.
            config.append("disable_plaintext_auth = no")
        if self.root:
            config.append("first_valid_uid = 1000")
        else:
            user = pwd.getpwuid(os.geteuid()).pw_name
            group = grp.getgrgid(os.getegid()).gr_name
            config += ["default_internal_user = " + user, "default_internal_group = " + group,
                       "default_login_user = " + user, "service anvil {", "  chroot =", "}"]
        self.config = os.path.join(directory, "dovecot.conf")
        with open(self.config, "w") as file:
            file.write("\n".join(config) + "\n")
        self.process = subprocess.Popen([DOVECOT, "-F", "-c", self.config],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        # Ready at its greeting: a fatal error after the start only goes to
        # the log.
        deadline = time.time() + 20
        while True:
            try:
                with socket.create_connection((address, self.port), timeout=2) as connection:
                    greeting = connection.recv(200)
                if b"Dovecot" in greeting and greeting.startswith(b"* OK"):
                    return
            except OSError:
                pass
            if self.process.poll() is not None or time.time() > deadline:
                output = self.process.stdout.read().decode(errors="replace")
                self.stop()
                raise RuntimeError("Dovecot did not start: " + output + self.log())
            time.sleep(0.02)

    def log(self):
        try:
            with open(os.path.join(self.directory, "log", "dovecot.log")) as file:
                return file.read()
        except OSError:
            return ""

    def login(self, login):
        session = imaplib.IMAP4(self.address, self.port)
        session.login(login, IMAP_PASSWORD)
        return session

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
