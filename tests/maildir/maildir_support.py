# SPDX-License-Identifier: MIT
"""What the Maildir tests share: a store made in a scratch directory, the
built programs, and korvel run on it through its bundled interpreter."""

import os
import shutil
import subprocess
import tempfile
import time

BUILD = os.path.abspath(os.environ.get("KORVEL_BUILD", "build"))
PROGRAMS = os.path.join(BUILD, "maildir")
PASSWORD = "Example"
DAY = 86400

USER_TEXTS = {
    "KORVEL.TXT": "Your mailbox is over the size limit.\r\nPlease tidy it.\r\n",
    "msglog.txt": "Your Sent folder holds old mail.\r\n",
    "Trash.txt": "Your Trash holds old mail.\r\n",
}


def program(name):
    return os.path.join(PROGRAMS, name)


class Store:
    """A Maildir store under `root`: korvel-maildir.conf, the passwd-file
    `users`, the secret of PASSWORD, and a Maildir per user made on demand."""

    def __init__(self, root, domain="example.org", settings="", users=()):
        self.root = root
        self.domain = domain
        os.makedirs(root, exist_ok=True)
        self.write("korvel-maildir.conf", "domain = %s\n%s" % (domain, settings))
        self.write("users", "".join(line + "\n" for line in users))
        subprocess.run([program("korvel-maildir-secret"), self.path("korvel-maildir.secret")],
                       input=PASSWORD.upper() + "\n", text=True, check=True)
        self.serial = 0

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def write(self, name, text, mode=None):
        with open(self.path(name), "w") as file:
            file.write(text)
        if mode is not None:
            os.chmod(self.path(name), mode)

    def maildir(self, login, folder="INBOX"):
        path = self.path(login, "Maildir")
        for part in ("tmp", "new", "cur"):
            os.makedirs(os.path.join(path, part), exist_ok=True)
        if folder != "INBOX":
            path = os.path.join(path, "." + folder)
            for part in ("tmp", "new", "cur"):
                os.makedirs(os.path.join(path, part), exist_ok=True)
        return path

    def message(self, login, folder="INBOX", size=1000, days_old=0, sized_name=True, where="cur"):
        """One message file of `size` bytes modified `days_old` days ago."""
        self.serial += 1
        when = int(time.time() - days_old * DAY)
        name = "%d.M%dP1.test" % (when, self.serial)
        if sized_name:
            name += ",S=%d" % size
        if where == "cur":
            name += ":2,S"
        path = os.path.join(self.maildir(login, folder), where, name)
        with open(path, "wb") as file:
            file.write(b"x" * size)
        os.utime(path, (when, when))
        return path

    def delivered(self, login):
        """The messages delivered into the user's new/, oldest first."""
        new = os.path.join(self.path(login, "Maildir"), "new")
        if not os.path.isdir(new):
            return []
        names = sorted(os.listdir(new), key=lambda name: os.stat(os.path.join(new, name)).st_mtime_ns)
        result = []
        for name in names:
            with open(os.path.join(new, name), "rb") as file:
                result.append((name, file.read()))
        return result


def run_program(name, store, *arguments, cwd=None, password=PASSWORD, domain=None):
    """Runs CHKSTAT, EXPORT or IMPORT as korvel's interpreter would, with the
    domain and data path in capitals as korvel passes them."""
    command = [program(name + ".EXE"), (domain or store.domain).upper(), password.upper(),
               store.root.upper()]
    # A program that loops or waits is a failure, not a test that never ends.
    return subprocess.run(command + list(arguments), cwd=cwd or store.root, capture_output=True,
                          timeout=60)


def postkeep(domain, root, admins=("Tam Oakhurst", "", "", ""), limit=2000, days=(10, 10),
             password=PASSWORD):
    lines = ["[CCMAIL]", "PONAME      = " + domain, "POPASS      = " + password,
             "POPATH      = " + root, "", "[KORVEL.EXE]"]
    lines += ["Admin%d = %s" % (i + 1, name) for i, name in enumerate(admins)]
    lines += ["MailBoxSizeLimit = %d" % limit, "Trashdays        = %d" % days[1],
              "MsgLogDays       = %d" % days[0]]
    return "\r\n".join(lines) + "\r\n"


def run_korvel(work, *options, environment=None):
    """korvel with the Maildir programs first on the PATH and no COMSPEC, so
    that its bundled interpreter runs them."""
    env = {"PATH": PROGRAMS + ":/usr/bin:/bin", "HOME": work}
    env.update(environment or {})
    return subprocess.run([os.path.join(BUILD, "korvel")] + list(options), cwd=work, env=env,
                          stdin=subprocess.DEVNULL, capture_output=True)


def work_directory(parent, postkeep_text, texts=USER_TEXTS):
    work = os.path.join(parent, "work")
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "POSTKEEP.INI"), "w", newline="") as file:
        file.write(postkeep_text)
    for name, text in texts.items():
        with open(os.path.join(work, name), "w", newline="") as file:
            file.write(text)
    return work


class Scratch:
    """A short-named scratch directory: korvel's command lines are held to
    124 characters, and the data path is one of their words."""

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="kv", dir="/tmp")
        os.chmod(self.path, 0o755)
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)
