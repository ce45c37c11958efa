# SPDX-License-Identifier: MIT
"""The Maildir programs against a store's own users: files and directories
swapped for links while the programs run, names that would bend a listing,
delivery commands that never end, trees that hold themselves."""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from maildir_support import Scratch, Store, run_program  # noqa: E402
from store_test import message_file, rows  # noqa: E402

RUNS = 200


class Swapper:
    """A helper process that swaps `a` and `b` again and again until stopped."""

    def __init__(self, a, b):
        code = ("import ctypes,sys\nlibc=ctypes.CDLL(None)\na,b=sys.argv[1].encode(),"
                "sys.argv[2].encode()\nwhile True: libc.renameat2(-100,a,-100,b,2)\n")
        self.process = subprocess.Popen([sys.executable, "-c", code, a, b])

    def __enter__(self):
        time.sleep(0.05)
        return self

    def __exit__(self, *exc):
        self.process.kill()
        self.process.wait()


def shell_script(scratch, body):
    """An executable script of `body` in the scratch directory."""
    path = os.path.join(scratch, "deliver.sh")
    with open(path, "w") as file:
        file.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)
    return path


def import_message(store, scratch, *recipients, name="KV.RPT"):
    with open(os.path.join(scratch, name), "w", newline="") as file:
        file.write(message_file(*recipients))
    return run_program("IMPORT", store, "@" + name, cwd=scratch)


class Races(unittest.TestCase):
    def test_a_settings_file_swapped_under_a_running_import_is_never_taken(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=["tam:x:::Tam Oakhurst::"])
            marker = os.path.join(scratch, "crossed")
            # What the attacker would have run: a settings file that others
            # may change, and a link to it, swapped in turn with the real one.
            bad = os.path.join(scratch, "bad.conf")
            with open(bad, "w") as file:
                file.write("domain = example.org\ndeliver = /usr/bin/touch %s\n" % marker)
            os.chmod(bad, 0o666)
            link = store.path("swap-link")
            os.symlink(bad, link)
            with Swapper(store.path("korvel-maildir.conf"), link):
                for _ in range(RUNS):
                    import_message(store, scratch, "tam")
            self.assertFalse(os.path.exists(marker), "a swapped settings file was read")

    def test_a_maildir_swapped_for_a_link_takes_no_message_out_of_the_store(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=["tam:x:::Tam Oakhurst::"])
            store.maildir("tam")
            outside = os.path.join(scratch, "outside", "Maildir")
            for part in ("tmp", "new", "cur"):
                os.makedirs(os.path.join(outside, part))
            link = store.path("tam", "swap-link")
            os.symlink(outside, link)
            with Swapper(store.path("tam", "Maildir"), link):
                for _ in range(RUNS):
                    import_message(store, scratch, "tam")
                    run_program("CHKSTAT", store, "MESSAGES/ALL")
            self.assertEqual(os.listdir(os.path.join(outside, "new")), [])
            self.assertEqual(os.listdir(os.path.join(outside, "tmp")), [])

    def test_a_cur_linked_out_of_the_store_is_not_counted(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=["tam:x:::Tam Oakhurst::",
                                                                 "bob:x:::::"])
            store.message("bob", size=100)
            outside = os.path.join(scratch, "outside")
            os.makedirs(outside)
            with open(os.path.join(outside, "1.M1P1.h,S=9000:2,S"), "wb") as file:
                file.write(b"x" * 9000)
            maildir = store.maildir("tam")
            os.rmdir(os.path.join(maildir, "cur"))
            os.symlink(outside, os.path.join(maildir, "cur"))
            result = run_program("CHKSTAT", store, "MESSAGES/ALL")
            self.assertEqual(result.returncode, 1)
            self.assertEqual(rows(result.stdout), [("bob", [1, 100, 0, 100]),
                                                   ("Subtotal", [1, 100, 0, 100])])
            self.assertIn(b"the mailbox of tam is left out", result.stderr)


class Names(unittest.TestCase):
    def test_no_login_ends_splits_or_shifts_a_listing(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=[
                "Subtotal:x:::::", "ca\rrol:x:::::", "tab\tby:x:::::", "ctrl\x1az:x:::::",
                "bob:x:::::", "big:x:4294967296::::"])
            store.message("bob", size=100)
            store.message("big", size=5000)
            result = run_program("CHKSTAT", store, "MESSAGES/ALL")
            self.assertEqual(result.returncode, 1)
            self.assertEqual(rows(result.stdout), [("bob", [1, 100, 0, 100]),
                                                   ("Subtotal", [1, 100, 0, 100])])
            self.assertEqual(result.stdout.count(b"\r"), result.stdout.count(b"\r\n"))
            for words in (b"the login Subtotal holds", b"the login ca\\x0drol holds",
                          b"the login tab\\x09by holds", b"the login ctrl\\x1az holds",
                          b"the uid or gid of big is no number"):
                self.assertIn(words, result.stderr)
            self.assertNotIn(b"\r", result.stderr)

    def test_a_gecos_that_is_no_utf8_gives_a_name_without_a_display_part(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"))
            with open(os.path.join(scratch, "KV.RPT"), "w", newline="") as file:
                file.write(message_file("tam", "ovl"))
            # The passwd-file holds bytes, not text: written as Latin-1.
            with open(store.path("users"), "w", encoding="latin-1") as file:
                file.write("tam:x:::" + "\x80" * 50 + "::\novl:x:::Tam\xc0\xa0Oakhurst::\n")
            result = run_program("IMPORT", store, "@KV.RPT", cwd=scratch)
            self.assertEqual(result.returncode, 0, result.stderr)
            for login in ("tam", "ovl"):
                [(_, data)] = store.delivered(login)
                self.assertIn(b"\nTo: <%s@example.org>\n" % login.encode(), data)
            listing = run_program("CHKSTAT", store, "MESSAGES/ALL")
            self.assertEqual([name for name, _ in rows(listing.stdout)], ["tam", "ovl", "Subtotal"])

    def test_complaints_quote_the_control_bytes_of_names(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=["tam:x:::::"])
            result = run_program("IMPORT", store, "@\x1b]2;owned\x07\x1b[2J", cwd=scratch)
            self.assertEqual(result.returncode, 1)
            self.assertNotIn(b"\x1b", result.stderr)
            self.assertIn(b"\\x1b]2;owned\\x07\\x1b[2J", result.stderr)


class Delivery(unittest.TestCase):
    def test_a_delivery_command_past_its_time_is_killed_and_the_run_goes_on(self):
        with Scratch() as scratch:
            pids = os.path.join(scratch, "pids")
            script = shell_script(scratch, 'if [ "$1" = tam ]; then sleep 60 & echo $$ $! > "%s";'
                                           ' sleep 60; fi\ncat > "%s/$1.eml"\n' % (pids, scratch))
            store = Store(os.path.join(scratch, "store"), users=["tam:x:::::", "bob:x:::::"],
                          settings="deliver = %s %%n\ntimeout = 1\n" % script)
            started = time.monotonic()
            result = import_message(store, scratch, "tam", "bob")
            self.assertLess(time.monotonic() - started, 30)
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"not delivered to tam: no answer after 1 s", result.stderr)
            self.assertTrue(os.path.exists(os.path.join(scratch, "bob.eml")))
            # The command and the child it left behind are gone (a zombie
            # waiting for its reaper counts as gone).
            with open(pids) as listed:
                for pid in listed.read().split():
                    try:
                        with open("/proc/%s/stat" % pid) as stat:
                            state = stat.read().rsplit(")", 1)[1].split()[0]
                    except FileNotFoundError:
                        continue
                    self.assertEqual(state, "Z", "the command's group was killed")

    def test_a_delivery_command_that_reads_nothing_has_not_delivered(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=["tam:x:::::"],
                          settings="deliver = /bin/true\n")
            result = import_message(store, scratch, "tam")
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"not delivered to tam: it read nothing", result.stderr)

    def test_the_deliver_setting_splits_at_tabs_and_the_postmaster_may_be_an_address(self):
        with Scratch() as scratch:
            out = os.path.join(scratch, "out.eml")
            script = shell_script(scratch, '[ "$1" = -d ] && [ "$2" = "tam%%" ] || exit 64\n'
                                           'cat > "%s"\n' % out)
            store = Store(os.path.join(scratch, "store"), users=["tam:x:::::", "boss:x:::::"],
                          settings="deliver =\t%s\t-d\t%%n%%%%\npostmaster = boss@example.org\n"
                          % script)
            result = import_message(store, scratch, "tam")
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(out, "rb") as file:
                self.assertIn(b"\nFrom: \"Veldrane\" <boss@example.org>\n", file.read())

    def test_stale_temporaries_go_and_fresh_ones_stay(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=["tam:x:::::"])
            tmp = os.path.join(store.maildir("tam"), "tmp")
            for name, hours in (("old", 40), ("fresh", 1)):
                path = os.path.join(tmp, name)
                open(path, "w").close()
                os.utime(path, (time.time() - hours * 3600,) * 2)
            self.assertEqual(import_message(store, scratch, "tam").returncode, 0)
            self.assertEqual(os.listdir(tmp), ["fresh"])

    def test_a_maildir_cut_short_by_a_full_disk_is_never_left_half_made(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a small tmpfs")
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=["tam:x:::::", "bob:x:::::"])
            home = store.path("bob")
            os.mkdir(home)
            # Room for the Maildir and its tmp/, not for new/ and cur/.
            subprocess.run(["mount", "-t", "tmpfs", "-o", "nr_inodes=3,size=64k", "tmpfs", home],
                           check=True)
            try:
                result = import_message(store, scratch, "bob")
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"not delivered to bob", result.stderr)
                self.assertEqual(os.listdir(home), [])
            finally:
                subprocess.run(["umount", home], check=True)
            listing = run_program("CHKSTAT", store, "MESSAGES/ALL")
            self.assertEqual(listing.returncode, 0, listing.stderr)
            self.assertEqual(import_message(store, scratch, "bob").returncode, 0)
            self.assertEqual(len(store.delivered("bob")), 1)


class Trees(unittest.TestCase):
    def test_links_to_the_maildir_itself_count_nothing_twice(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=["tam:x:::Tam Oakhurst::"],
                          settings="layout = fs\n")
            for _ in range(5):
                store.message("tam", size=10)
            maildir = store.path("tam", "Maildir")
            os.symlink(".", os.path.join(maildir, "loop1"))
            os.symlink("..", os.path.join(maildir, "loop2"))
            result = run_program("CHKSTAT", store, "MESSAGES/ALL")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(rows(result.stdout)[0], ("Tam Oakhurst", [5, 50, 0, 50]))
            self.assertIn(b"loop1: a link, not followed", result.stderr)

    def test_a_folder_no_maildir_holds_and_another_storage_are_named(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=["tam:x:::::", "bob:x:::::"])
            store.message("tam", size=10)
            os.makedirs(store.path("bob", "mdbox", "storage"))
            result = run_program("CHKSTAT", store, "MESSAGES/MSGLOG/DAYS/10")
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"no Maildir holds a folder named Sent, Sent Messages or Sent Items; "
                          b"set sent =", result.stderr)
            self.assertIn(b"holds Dovecot's mdbox storage", result.stderr)
            self.assertEqual([name for name, _ in rows(result.stdout)], ["tam", "Subtotal"])
            self.assertIn(b"holds Dovecot's mdbox storage",
                          import_message(store, scratch, "bob").stderr)


def snapshot(root):
    """Every entry below `root` with its size and modification time."""
    seen = {}
    for parent, directories, files in os.walk(root):
        for name in directories + files:
            path = os.path.join(parent, name)
            info = os.lstat(path)
            seen[os.path.relpath(path, root)] = (info.st_size, info.st_mtime_ns)
    return seen


class RandomStores(unittest.TestCase):
    """Stores made at random of sound Maildirs, links out of the store and
    back into it, loops and half-made Maildirs: nothing outside the store
    is read into a figure or written, and every user is listed or named."""

    KINDS = ("sound", "absent", "maildir-link", "cur-link", "half-made", "loop", "folder-link",
             "parent-link")

    def make(self, rng, scratch, layout):
        outside = os.path.join(scratch, "outside")
        for part in ("tmp", "new", "cur"):
            os.makedirs(os.path.join(outside, "Maildir", part), exist_ok=True)
        with open(os.path.join(outside, "Maildir", "cur", "1.M1P1.h,S=77777:2,S"), "wb") as f:
            f.write(b"x")
        logins = ["u%d" % i for i in range(6)]
        store = Store(os.path.join(scratch, "store"), users=["%s:x:::::" % u for u in logins],
                      settings="layout = %s\n" % layout)
        kinds = {}
        for login in logins:
            kind = rng.choice(self.KINDS)
            kinds[login] = kind
            maildir = store.path(login, "Maildir")
            if kind == "absent":
                continue
            if kind == "maildir-link":
                os.makedirs(store.path(login))
                os.symlink(os.path.join(outside, "Maildir"), maildir)
            elif kind == "parent-link":
                os.symlink(outside, store.path(login))
            elif kind == "half-made":
                os.makedirs(os.path.join(maildir, rng.choice(("tmp", "new", "cur"))))
            else:
                store.message(login, size=rng.randint(1, 500))
                if kind == "cur-link":
                    target = os.path.join(maildir, "cur")
                    for name in os.listdir(target):
                        os.remove(os.path.join(target, name))
                    os.rmdir(target)
                    os.symlink(os.path.join(outside, "Maildir", "cur"), target)
                elif kind == "loop":
                    os.symlink(".", os.path.join(maildir, "again" if layout == "fs" else ".again"))
                elif kind == "folder-link":
                    os.symlink(os.path.join(outside, "Maildir"),
                               os.path.join(maildir, "Out" if layout == "fs" else ".Out"))
        return store, outside, kinds

    def test_nothing_outside_is_counted_or_written_and_every_user_is_accounted_for(self):
        import random
        rng = random.Random(24)
        for round_ in range(24):
            with Scratch() as scratch:
                store, outside, kinds = self.make(rng, scratch, rng.choice(("fs", "maildir++")))
                before = snapshot(outside)
                listing = run_program("CHKSTAT", store, "MESSAGES/ALL")
                listed = {name: numbers for name, numbers in rows(listing.stdout)}
                delivery = import_message(store, scratch, *kinds)
                self.assertEqual(snapshot(outside), before, (round_, kinds))
                for login, kind in kinds.items():
                    named = (b"the mailbox of %s is left out" % login.encode()) in listing.stderr
                    self.assertNotEqual(login in listed, named, (round_, login, kind))
                    if login in listed:
                        self.assertLess(listed[login][1], 77777, (round_, login, kind))
                    undelivered = (b"not delivered to %s:" % login.encode()) in delivery.stderr
                    self.assertNotEqual(bool(store.delivered(login)), undelivered,
                                        (round_, login, kind))


class Ownership(unittest.TestCase):
    def test_settings_in_a_directory_others_may_write_are_refused(self):
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=["tam:x:::::"])
            os.chmod(store.root, 0o777)
            result = run_program("CHKSTAT", store, "MESSAGES/ALL")
            self.assertEqual((result.returncode, result.stdout), (1, b""))
            self.assertIn(b"which others may write", result.stderr)
            os.chmod(store.root, 0o755)
            os.remove(store.path("korvel-maildir.conf"))
            os.symlink(os.path.join(scratch, "elsewhere.conf"), store.path("korvel-maildir.conf"))
            with open(os.path.join(scratch, "elsewhere.conf"), "w") as file:
                file.write("domain = example.org\n")
            result = run_program("CHKSTAT", store, "MESSAGES/ALL")
            self.assertIn(b"a link, not read", result.stderr)

    def test_a_secret_of_another_user_is_refused_in_words_that_say_so(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to give the secret away")
        with Scratch() as scratch:
            store = Store(os.path.join(scratch, "store"), users=["tam:x:::::"])
            os.chown(store.path("korvel-maildir.secret"), 65534, 65534)
            result = run_program("CHKSTAT", store, "MESSAGES/ALL")
            self.assertEqual(result.returncode, 1)
            self.assertRegex(result.stderr, rb"belongs to \w+; run as \w+ or give it to root")


if __name__ == "__main__":
    unittest.main()
