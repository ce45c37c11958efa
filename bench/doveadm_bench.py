# SPDX-License-Identifier: MIT
"""What the doveadm programs cost, against the floor of the Dovecot tools
they ask: a Dovecot of its own (Maildir, a passwd-file of USERS users,
each with mail in INBOX, Sent and Trash, some of it old), then, in turns,

  - the floor: the doveadm commands a run asks, each run alone into
    /dev/null (user '*', mailbox status -A, fetch -A of each folder's old
    messages, one save per report), and
  - korvel /ALL /M /T /ADMINONLY through its interpreter and the doveadm
    programs (the command transport),

and prints each run's wall time and their ratio; then CHKSTAT's peak
memory per user for two numbers of old messages (streamed, it should not
grow with them), and IMPORT of one message to many recipients over the
HTTP API (one request) against the command (one doveadm save each).

    python3 bench/doveadm_bench.py [USERS] [ROUNDS]      (as root)
"""

import os
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.environ.setdefault("KORVEL_BUILD", os.path.join(TOP, "build"))
sys.path.insert(0, os.path.join(TOP, "tests", "doveadm"))
sys.path.insert(0, os.path.join(TOP, "tests", "maildir"))
from storages_test import BUILD, DOMAIN, DOVEADM, PROGRAMS, Dovecot, Store  # noqa: E402
from maildir_support import DAY, Scratch, postkeep  # noqa: E402

USERS = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
SENT = ["Sent", "Sent Messages", "Sent Items"]
TRASH = ["Trash", "Deleted Items", "Deleted Messages"]


def fill(server, people, old_per_user):
    """Each user's Maildir written on the disk, as Dovecot delivers: two
    messages in INBOX, three in Sent and two in Trash, `old_per_user` of
    each folder's dated 30 days back."""
    now = time.time()
    for number, (login, _) in enumerate(people):
        maildir = os.path.join(server.directory, "home", login, "Maildir")
        for folder, count in (("", 2), (".Sent", 3), (".Trash", 2)):
            for part in ("cur", "new", "tmp"):
                os.makedirs(os.path.join(maildir, folder, part), exist_ok=True)
            for k in range(count):
                body = ("From: a@example.net\nTo: %s@%s\nSubject: m%d\n\n%s\n"
                        % (login, DOMAIN, k, "x" * 500)).encode()
                name = "%d.M%dP%d.bench,S=%d:2,S" % (now, k, number, len(body))
                path = os.path.join(maildir, folder, "cur", name)
                with open(path, "wb") as file:
                    file.write(body)
                when = now - 30 * DAY if k < old_per_user else now
                os.utime(path, (when, when))
        if server.root:
            for root, directories, files in os.walk(os.path.join(server.directory, "home", login)):
                for name in directories + files:
                    os.chown(os.path.join(root, name), 5000 + number, 5000 + number)


def timed(command, whole=False, **kwargs):
    """Wall seconds of one command, and its own peak memory (KB; VmHWM,
    read while it runs: its children's, doveadm's, are not counted). With
    `whole`, a command that did not do all it was asked (exit 1) is a
    failure of the bench: its figures would be a short run's."""
    started = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               **kwargs)
    peak = 0
    while process.poll() is None:
        try:
            with open("/proc/%d/status" % process.pid) as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
        time.sleep(0.005)
    if process.returncode not in ((0,) if whole else (0, 1)):
        raise RuntimeError("%s exited %d" % (command[0], process.returncode))
    return time.monotonic() - started, peak


def logged_commands(log):
    """The doveadm commands a run asked, as the logging wrapper wrote them."""
    with open(log) as file:
        return [line.rstrip("\n").split("\t")[:-1] for line in file if line.strip()]


def floor(commands):
    """Each of the run's doveadm commands alone, into /dev/null; a save
    fed a report of the same size."""
    message = b"From: a@b\nSubject: report\n\n" + b"x" * 2000 + b"\n"
    seconds = 0.0
    for command in commands:
        started = time.monotonic()
        subprocess.run(command, input=message if "save" in command else b"",
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds += time.monotonic() - started
    return seconds


def main():
    people = [("u%05d" % i, "Bench User %d" % i) for i in range(USERS)]
    with Scratch() as scratch:
        server = Dovecot(os.path.join(scratch, "dovecot"), "maildir:~/Maildir", people=people)
        try:
            started = time.monotonic()
            fill(server, people, old_per_user=1)
            subprocess.run([DOVEADM, "-c", server.config, "-f", "tab", "mailbox", "status", "-A",
                            "messages", "*"], stdout=subprocess.DEVNULL, check=True)
            print("%d users: written and indexed in %.1f s" % (USERS, time.monotonic() - started))
            # Time enough for doveadm to index a store just rewritten.
            store = Store(os.path.join(scratch, "store"), server,
                          "passwd = %s\ntimeout = 600\n" % server.users_file)
            work = os.path.join(scratch, "work")
            os.makedirs(work)
            with open(os.path.join(work, "POSTKEEP.INI"), "w", newline="") as file:
                file.write(postkeep(DOMAIN, store.root, admins=(people[0][1], "", "", ""),
                                    limit=2000000))
            korvel = [os.path.join(BUILD, "korvel"), "/ALL", "/M", "/T", "/ADMINONLY"]
            environment = {"PATH": PROGRAMS + ":/usr/bin:/bin", "HOME": work}
            # One run through a wrapper that logs each doveadm command: the
            # floor is those commands, each alone.
            log = os.path.join(scratch, "doveadm.log")
            wrapper = os.path.join(scratch, "doveadm-logged")
            with open(wrapper, "w") as file:
                file.write('#!/bin/sh\nfor word in %s "$@"; do printf "%%s\\t" "$word"; done >> %s\n'
                           'echo >> %s\nexec %s -c %s "$@"\n'
                           % (DOVEADM + " -c " + server.config, log, log, DOVEADM, server.config))
            os.chmod(wrapper, 0o755)
            settings = os.path.join(store.root, "korvel-doveadm.conf")
            with open(settings) as file:
                direct = file.read()
            with open(settings, "w") as file:
                file.write(direct.replace("doveadm = %s -c %s" % (DOVEADM, server.config),
                                          "doveadm = " + wrapper))
            timed(korvel, cwd=work, env=environment)
            with open(settings, "w") as file:
                file.write(direct)
            commands = logged_commands(log)
            print("a run asks doveadm %d times" % len(commands))
            ratios = []
            for round_number in range(ROUNDS):
                base = floor(commands)
                run, _ = timed(korvel, cwd=work, env=environment)
                ratios.append(run / base)
                print("round %d: floor %.2f s, korvel /ALL /M /T /ADMINONLY %.2f s, ratio %.2f"
                      % (round_number + 1, base, run, run / base))
            print("ratio, median of %d: %.2f" % (ROUNDS, sorted(ratios)[len(ratios) // 2]))

            # CHKSTAT's memory for 1 and for 3 old messages a user, over
            # what it holds before it reads a user.
            _, empty = timed([os.path.join(PROGRAMS, "CHKSTAT.EXE"), DOMAIN.upper(), "EXAMPLE",
                              store.root.upper(), "MESSAGES/NONE"])
            for old in (1, 3):
                fill(server, people, old_per_user=old)
                for request in ("MESSAGES/ALL", "MESSAGES/MSGLOG/DAYS/10"):
                    command = [os.path.join(PROGRAMS, "CHKSTAT.EXE"), DOMAIN.upper(), "EXAMPLE",
                               store.root.upper(), request]
                    seconds, peak = timed(command, whole=True)
                    print("CHKSTAT %-24s %d old a folder: %.2f s, peak %d KB, %.0f bytes a user"
                          % (request, old, seconds, peak, (peak - empty) * 1024 / USERS))

            # One message to many recipients: over HTTP one request.
            http = Store(os.path.join(scratch, "http"), server, "passwd = %s\n" % server.users_file,
                         http=True)
            recipients = [login for login, _ in people[:50]]
            text = ("Message:\r\n" + "".join("To: %s\r\n" % login for login in recipients) +
                    "From: Veldrane\r\nSubject: report\r\nContents:\r\n.\r\n")
            for label, over in (("command (a save each)", store), ("HTTP (one request)", http)):
                with open(os.path.join(over.root, "ADMIN.RPT"), "w", newline="") as file:
                    file.write(text)
                seconds, _ = timed([os.path.join(PROGRAMS, "IMPORT.EXE"), DOMAIN.upper(),
                                    "EXAMPLE", over.root.upper(), "@ADMIN.RPT"], cwd=over.root)
                print("IMPORT to %d recipients over %s: %.2f s" % (len(recipients), label, seconds))
        finally:
            server.stop()


if __name__ == "__main__":
    main()
