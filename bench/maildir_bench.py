#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What the Maildir programs cost, each against its floor in one run:

  - CHKSTAT's three requests over generated stores, against the getdents
    floor (korvel-floor names: the same directories opened, only their
    names read);
  - a full `korvel /ALL /M /T` over a store with OVER % of the users over
    each limit, against two program starts a warning plus one write,
    fsync and link a delivered message (korvel-floor deliver), then
    against that floor with the listings' getdents floors and one check
    of the secret an IMPORT (korvel-floor crypt) added; and its cost per
    delivery at each size;
  - the peak memory of CHKSTAT and EXPORT over user directories of
    MEMORY sizes (no Maildirs: every user listed, empty), and its slope
    in bytes a user;
  - IMPORT alone, one warning to one user, at IMPORT sizes, after the
    EXPORT a run begins with;
  - the reminder pace at PACE sizes: two nights of `korvel /ALL /M /T`
    over a store with OVER % of the users over each limit, with
    `remind = 7` (the first night delivers and fills the ledger, the
    second holds every warning back) against the same two nights with
    `remind = 0`, each on a store of its own.

    python3 bench/maildir_bench.py [--sizes 10000,100000]
        [--memory 100000,1000000] [--import 1000,1000000] [--over 5]
        [--pace 100000]

It builds into build-bench/ (BUILD) as bench/run.sh does.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD", os.path.join(TOP, "build-bench"))
PROGRAMS = os.path.join(BUILD, "maildir")
MEASURE = os.path.join(BUILD, "korvel-measure")
FLOOR = os.path.join(BUILD, "korvel-floor")
TEXTS = {"KORVEL.TXT": "Your mailbox is too large.\r\n",
         "MSGLOG.TXT": "Your Sent folder holds old mail.\r\n",
         "TRASH.TXT": "Your Trash folder holds old mail.\r\n"}
WARNING = ("Message: \r\nFrom: Veldrane\r\nTo: %s\r\nPriority: URGENT\r\n"
           "Subject: Your mailbox size is 61 KBytes. The limit is 50 KBytes.\r\n"
           "Include: KORVEL.TXT\r\n")


def build():
    subprocess.run(["cmake", "-S", TOP, "-B", BUILD, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DKORVEL_BENCH=ON", "-DKORVEL_TESTS=OFF"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", "8"], check=True, stdout=subprocess.DEVNULL)


def measure(command, cwd, env=None):
    """korvel-measure's fields of one run of `command` in `cwd`."""
    out = subprocess.run([MEASURE] + command, cwd=cwd, env=env, check=True,
                         capture_output=True, text=True).stdout
    fields = dict(item.split("=", 1) for item in out.split())
    return {key: float(value) if key != "counted" else value for key, value in fields.items()}


def make_store(count, root, *options):
    subprocess.run(["python3", os.path.join(TOP, "bench", "make_maildir_store.py"), str(count),
                    root, os.path.join(PROGRAMS, "korvel-maildir-secret")] + list(options),
                   check=True)
    subprocess.run(["sync"], check=True)


def work_directory(parent, store):
    work = os.path.join(parent, "work")
    os.makedirs(work)
    lines = ["[CCMAIL]", "PONAME      = bench.example", "POPASS      = BENCH",
             "POPATH      = " + store, "", "[KORVEL.EXE]", "Admin1 = Bench User 000001",
             "Admin2 = ", "Admin3 = ", "Admin4 = ", "MailBoxSizeLimit = 50",
             "Trashdays        = 30", "MsgLogDays       = 30"]
    with open(os.path.join(work, "POSTKEEP.INI"), "w", newline="") as file:
        file.write("\r\n".join(lines) + "\r\n")
    for name, text in TEXTS.items():
        with open(os.path.join(work, name), "w", newline="") as file:
            file.write(text)
    return work


def delivered_messages(store):
    count = 0
    for user in os.listdir(store):
        new = os.path.join(store, user, "Maildir", "new")
        if os.path.isdir(new):
            count += len(os.listdir(new))
    return count


def spawn_floor_ms():
    out = subprocess.run([MEASURE, "--floor", "2000", "/usr/bin/env", "/bin/true"], check=True,
                         capture_output=True, text=True).stdout
    return float(out.split("=")[1])


def delivery_floor_ms(scratch):
    maildir = os.path.join(scratch, "floor-maildir")
    for part in ("tmp", "new", "cur"):
        os.makedirs(os.path.join(maildir, part))
    result = measure([FLOOR, "deliver", maildir, "1000", "2000"], scratch)
    shutil.rmtree(maildir)
    return 1000 * result["wall_s"] / 1000


def crypt_floor_ms(store, scratch):
    result = measure([FLOOR, "crypt", os.path.join(store, "korvel-maildir.secret"), "200"],
                     scratch)
    return 1000 * result["wall_s"] / 200


def chkstat(store, count, scratch, rounds=3):
    """Each request's median wall time against its floor; the floors' sum."""
    floor_sum = 0
    for request, folder in (("MESSAGES/ALL", []), ("MESSAGES/MSGLOG/DAYS/30", [".Sent"]),
                            ("MESSAGES/TRASHFOLD/DAYS/30", [".Trash"])):
        walls, floors = [], []
        for _ in range(rounds):
            floors.append(measure([FLOOR, "names", store, str(count)] + folder,
                                  scratch)["wall_s"])
            result = measure([os.path.join(PROGRAMS, "CHKSTAT.EXE"), "BENCH.EXAMPLE", "BENCH",
                              store, request], scratch)
            walls.append(result["wall_s"])
        wall, floor = statistics.median(walls), statistics.median(floors)
        floor_sum += floor
        print("CHKSTAT %-7d %-27s wall %7.3f s  getdents floor %7.3f s  ratio %5.2f  "
              "peak %7d KB" % (count, request, wall, floor, wall / floor, result["peak_kb"]))
    return floor_sum


def full_run(count, over, scratch, spawn_ms, deliver_ms):
    parent = os.path.join(scratch, "full-%d" % count)
    store = os.path.join(parent, "store")
    make_store(count, store, "--over", str(over))
    walks_s = chkstat(store, count, scratch)
    crypt_ms = crypt_floor_ms(store, scratch)
    work = work_directory(parent, store)
    before = delivered_messages(store)
    env = {"PATH": PROGRAMS + ":/usr/bin:/bin", "HOME": parent}
    result = measure(["env", "-i", "HOME=" + parent, "PATH=" + env["PATH"],
                      os.path.join(BUILD, "korvel"), "/ALL", "/M", "/T"], work)
    delivered = delivered_messages(store) - before
    floor_s = (result["children"] * spawn_ms + delivered * deliver_ms) / 1000
    per = 1000 * result["wall_s"] / max(delivered, 1)
    print("korvel /ALL /M /T %-7d wall %7.2f s  children %6d  delivered %6d  floor %6.2f s  "
          "ratio %5.2f  per delivery %6.2f ms" % (count, result["wall_s"], result["children"],
                                                  delivered, floor_s, result["wall_s"] / floor_s,
                                                  per))
    # The floor above counts neither the walks of the three listings nor
    # the secret each IMPORT checks; with both (their own floors) added:
    whole_s = floor_s + walks_s + result["children"] * crypt_ms / 1000
    print("korvel /ALL /M /T %-7d with the listings' getdents floors (%.2f s) and a secret check "
          "an IMPORT (%.3f ms): floor %6.2f s  ratio %5.2f" % (count, walks_s, crypt_ms, whole_s,
                                                               result["wall_s"] / whole_s))
    shutil.rmtree(parent)
    return per


def memory(sizes, scratch):
    peaks = {}
    for count in sizes:
        parent = os.path.join(scratch, "memory-%d" % count)
        store = os.path.join(parent, "store")
        make_store(count, store, "--users-only")
        work = work_directory(parent, store)
        chk = measure([os.path.join(PROGRAMS, "CHKSTAT.EXE"), "BENCH.EXAMPLE", "BENCH", store,
                       "MESSAGES/ALL"], work)
        exp = measure([os.path.join(PROGRAMS, "EXPORT.EXE"), "BENCH.EXAMPLE", "BENCH", store,
                       "@NAMES.TMP", "DIRECTORY/LL/LR"], work)
        peaks[count] = (chk["peak_kb"], exp["peak_kb"])
        print("memory %-8d CHKSTAT peak %8d KB  EXPORT peak %8d KB" % (count, *peaks[count]))
        shutil.rmtree(parent)
    low, high = min(sizes), max(sizes)
    if low != high:
        for k, name in enumerate(("CHKSTAT", "EXPORT")):
            slope = 1024 * (peaks[high][k] - peaks[low][k]) / (high - low)
            print("memory slope %s %d..%d users: %6.1f bytes a user" % (name, low, high, slope))


def import_alone(sizes, scratch, rounds=50):
    costs = {}
    for count in sizes:
        parent = os.path.join(scratch, "import-%d" % count)
        store = os.path.join(parent, "store")
        make_store(count, store, "--users-only")
        work = work_directory(parent, store)
        name = "Bench User %06d" % (count // 2)
        with open(os.path.join(work, "WARN.RPT"), "w", newline="") as file:
            file.write(WARNING % name)
        # As in a run: EXPORT first, which writes the recipients' index.
        subprocess.run([os.path.join(PROGRAMS, "EXPORT.EXE"), "BENCH.EXAMPLE", "BENCH", store,
                        "@NAMES.TMP", "DIRECTORY/LL/LR"], cwd=work, check=True,
                       capture_output=True)
        command = [os.path.join(PROGRAMS, "IMPORT.EXE"), "BENCH.EXAMPLE", "BENCH", store,
                   "@WARN.RPT"]
        subprocess.run(command, cwd=work, check=True, capture_output=True)  # warm
        # Timed here: korvel-measure looks in every 5 ms, too coarse for one delivery.
        walls = []
        for _ in range(rounds):
            start = time.perf_counter()
            subprocess.run(command, cwd=work, check=True, capture_output=True)
            walls.append(time.perf_counter() - start)
        costs[count] = statistics.median(walls)
        print("IMPORT alone %-8d median %7.2f ms" % (count, 1000 * costs[count]))
        shutil.rmtree(parent)
    low, high = min(sizes), max(sizes)
    if low != high:
        print("IMPORT alone %d over %d users: ratio %5.2f" % (high, low,
                                                             costs[high] / costs[low]))


def pace(sizes, over, scratch):
    for count in sizes:
        nights = {}
        for remind in (0, 7):
            parent = os.path.join(scratch, "pace-%d-%d" % (count, remind))
            store = os.path.join(parent, "store")
            make_store(count, store, "--over", str(over))
            with open(os.path.join(store, "korvel-maildir.conf"), "a") as file:
                file.write("remind = %d\n" % remind)
            work = work_directory(parent, store)
            path = PROGRAMS + ":/usr/bin:/bin"
            walls = []
            for _ in range(2):
                result = measure(["env", "-i", "HOME=" + parent, "PATH=" + path,
                                  os.path.join(BUILD, "korvel"), "/ALL", "/M", "/T"], work)
                walls.append(result["wall_s"])
            ledger = os.path.join(work, "korvel-maildir.ledger")
            size = sum(os.path.getsize(name) for name in (ledger, ledger + ".added")
                       if os.path.exists(name))
            nights[remind] = walls
            print("pace %-7d remind = %d  first night %7.2f s  second night %7.2f s  "
                  "ledger %8d bytes" % (count, remind, walls[0], walls[1], size))
            shutil.rmtree(parent)
        for night in (0, 1):
            print("pace %-7d night %d: remind = 7 over remind = 0: ratio %5.2f"
                  % (count, night + 1, nights[7][night] / nights[0][night]))


def main():
    parser = argparse.ArgumentParser()
    numbers = lambda text: [int(n) for n in text.split(",") if n]
    parser.add_argument("--sizes", type=numbers, default=[10000, 100000])
    parser.add_argument("--memory", type=numbers, default=[100000, 1000000])
    parser.add_argument("--import", dest="imports", type=numbers, default=[1000, 1000000])
    parser.add_argument("--over", type=float, default=5)
    parser.add_argument("--pace", type=numbers, default=[100000])
    args = parser.parse_args()
    build()
    scratch = tempfile.mkdtemp(dir=os.environ.get("TMPDIR", "/var/tmp"))
    try:
        spawn_ms, deliver_ms = spawn_floor_ms(), delivery_floor_ms(scratch)
        print("cores: %d; spawn floor %.3f ms; delivery floor %.3f ms (write, fsync, link)" %
              (os.cpu_count(), spawn_ms, deliver_ms))
        per = {count: full_run(count, args.over, scratch, spawn_ms, deliver_ms)
               for count in args.sizes}
        if len(per) > 1:
            low, high = min(per), max(per)
            print("per delivery %d over %d users: ratio %5.2f" % (high, low, per[high] / per[low]))
        if args.memory:
            memory(args.memory, scratch)
        if args.imports:
            import_alone(args.imports, scratch)
        pace(args.pace, args.over, scratch)
    finally:
        shutil.rmtree(scratch)


main()
