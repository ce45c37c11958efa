#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a synthetic post office of N mailboxes into DIR, ready for korvel.

    python3 bench/make_post_office.py N DIR [--all-warned]

DIR gets POSTKEEP.INI, the three user texts and CCDATA/POSTOFF.DAT for the
stand-in post-office programs. One name in seven has 20 characters or more,
so that CHKSTAT cuts it and korvel looks it up in NAMES.TMP; about one cut
name in fifty is shared by two users. Five in a hundred mailboxes are over
the 2000 KByte limit, five in a hundred hold Message Log messages older
than 10 days and five in a hundred Trash messages older than 10 days; with
--all-warned every mailbox is all three. The same N gives the same post
office on every run.
"""
import os
import random
import sys

LAST = ["Oakhurst", "Merriman", "Castellan", "Bartholomew", "Fitzgerald", "Ashworth", "Blackwood",
        "Carrington", "Delacroix", "Everhart", "Fairweather", "Goodfellow", "Hawthorne", "Ironside",
        "Jeffries", "Kingsley", "Lockhart", "Montgomery", "Northcott", "Pemberton", "Quennell",
        "Rutherford", "Summerfield", "Thistlewood", "Underwood", "Vandermeer", "Whitmore", "Yardley"]
FIRST = ["Tam", "Ines", "Pat", "Lee", "Leopold", "Anne", "Bryn", "Cora", "Dara", "Evan", "Fionn",
         "Greta", "Hugo", "Isla", "Jude", "Kit", "Liam", "Maeve", "Nora", "Owen", "Rhea", "Sean"]


def names(count, rng):
    seen = set()
    result = []
    serial = 0
    while len(result) < count:
        serial += 1
        kind = rng.randrange(50)
        if kind == 0 and result:
            # a second user whose name shares its first 20 characters
            base = next((n for n in reversed(result[-50:]) if len(n) >= 22), None)
            name = base[:20] + "x" + str(serial) if base else None
        elif kind < 8:
            name = "%s-%s, %s %d" % (rng.choice(LAST), rng.choice(LAST), rng.choice(FIRST), serial)
        else:
            name = "%s, %s %d" % (rng.choice(LAST)[:8], rng.choice(FIRST), serial)
            name = name[:19]
        if name and name not in seen:
            seen.add(name)
            result.append(name)
    return result


def main():
    count, folder = int(sys.argv[1]), sys.argv[2]
    all_warned = "--all-warned" in sys.argv
    rng = random.Random(count)
    os.makedirs(os.path.join(folder, "CCDATA"), exist_ok=True)
    with open(os.path.join(folder, "POSTKEEP.INI"), "wb") as f:
        f.write(b"PONAME = BENCH-PO\r\nPOPASS = EXAMPLE\r\nPOPATH = CCDATA\r\n[KORVEL.EXE]\r\n"
                b"ADMIN1 = Tam Oakhurst\r\nADMIN2 = Ines Oakhurst\r\nADMIN3 =\r\nADMIN4 =\r\n"
                b"MAILBOXSIZELIMIT = 2000\r\nTRASHDAYS = 10\r\nMSGLOGDAYS = 10\r\n")
    for name, text in [("KORVEL.TXT", b"Your mailbox is over the size limit.\r\n"),
                       ("msglog.txt", b"Your Message Log holds old messages.\r\n"),
                       ("Trash.txt", b"Please empty your Trash folder.\r\n")]:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(text)
    lines = ["; %d synthetic mailboxes" % count, "PONAME=BENCH-PO", "PASSWORD=EXAMPLE"]
    for name in names(count, rng):
        over = all_warned or rng.randrange(100) < 5
        size = rng.randrange(2000001, 9000000) if over else rng.randrange(0, 2000000)
        shared = rng.randrange(0, size // 4 + 1)
        old_log = all_warned or rng.randrange(100) < 5
        old_trash = all_warned or rng.randrange(100) < 5
        log = [rng.randrange(0, 11) for _ in range(rng.randrange(0, 4))]
        if old_log:
            log += [rng.randrange(11, 400) for _ in range(rng.randrange(1, 4))]
        trash = [rng.randrange(0, 11) for _ in range(rng.randrange(0, 3))]
        if old_trash:
            trash += [rng.randrange(11, 400) for _ in range(rng.randrange(1, 3))]
        lines.append("USER=%s|%d|%d|%s|%s" % (name, size - shared, shared,
                                              ",".join(map(str, log)), ",".join(map(str, trash))))
    with open(os.path.join(folder, "CCDATA", "POSTOFF.DAT"), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


main()
