#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The run record, the dry run and the page, end to end: korvel run on its
two examples (the stand-in post office and a Maildir store) with
KORVEL_RECORD and KORVEL_DRY_RUN, every record validated against the
schema in the tree, and korvel-report's page opened in a real browser
(headless Chromium, started here) and given to an HTML validator.

KORVEL_BUILD names the build; KORVEL_ARTEFACTS, where the screenshot of
the page is kept (default: BUILD/artefacts). Without jsonschema, Chromium
or tidy the test fails, unless KORVEL_REQUIRE_BROWSER is unset and one of
them is missing, when it is skipped (77)."""

import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
BUILD = os.environ.get("KORVEL_BUILD", os.path.join(SOURCE, "build"))
ARTEFACTS = os.environ.get("KORVEL_ARTEFACTS", os.path.join(BUILD, "artefacts"))
SCHEMA = os.path.join(SOURCE, "schema", "korvel-run-record.schema.json")
KORVEL = os.path.join(BUILD, "korvel")
REPORT = os.path.join(BUILD, "korvel-report")

try:
    import jsonschema
except ImportError:
    # The interpreter found first may be one of its own; Debian's has the
    # packaged validator.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    jsonschema = None


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def validate(test, record_path):
    with open(SCHEMA) as f:
        schema = json.load(f)
    with open(record_path, encoding="utf-8") as f:
        record = json.load(f)
    jsonschema.Draft202012Validator(schema).validate(record)
    # The post-office password is never in a record, masked or not.
    with open(os.path.join(record["directory"], "POSTKEEP.INI"), encoding="cp437") as f:
        password = re.search(r"^POPASS\s*=\s*(\S+)", f.read(), re.M | re.I).group(1).upper()

    def texts(value):
        if isinstance(value, dict):
            for key, item in value.items():
                yield key
                yield from texts(item)
        elif isinstance(value, list):
            for item in value:
                yield from texts(item)
        elif isinstance(value, str):
            yield value

    for text in texts(record):
        test.assertNotEqual(text.upper(), password)
        test.assertNotIn("********", text)
    return record


def validate_only(record_path):
    with open(SCHEMA) as f:
        schema = json.load(f)
    with open(record_path, encoding="utf-8") as f:
        jsonschema.Draft202012Validator(schema).validate(json.load(f))


def run_korvel(work, *options, env=None, path=None):
    environment = {"HOME": work, "PATH": (path or "") + ":/usr/bin:/bin", "COMSPEC": ""}
    environment.update(env or {})
    return subprocess.run([KORVEL, *options], cwd=work, env=environment, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def console_lines(result):
    return result.stdout.decode("cp437").replace("\r", "").split("\n")


class Example(unittest.TestCase):
    """The stand-in post office of example/."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="korvel-record-")
        self.work = os.path.join(self.tmp, "work")
        shutil.copytree(os.path.join(SOURCE, "example"), self.work)
        self.postoffice = os.path.join(BUILD, "postoffice")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def run_example(self, **env):
        return run_korvel(self.work, "/ALL", "/M", "/T", env=env, path=self.postoffice)

    def test_record_of_the_example_says_what_the_run_did(self):
        record_path = os.path.join(self.tmp, "records", "run.json")
        os.mkdir(os.path.dirname(record_path))
        result = self.run_example(KORVEL_RECORD=record_path, KORVEL_STATUS="1")
        self.assertEqual(result.returncode, 0, result.stdout)
        record = validate(self, record_path)
        self.assertFalse(record["dry_run"])
        self.assertEqual(record["directory"], self.work)
        self.assertEqual([c["check"] for c in record["checks"]],
                         ["mailbox size", "message log", "trash"])
        self.assertTrue(all(c["made"] for c in record["checks"]))
        size = record["checks"][0]
        self.assertEqual(size["limit"], {"kilobytes": 2000})
        # Every row of the listing, in its order, and only the one over.
        over = [r for r in size["rows"] if r["over"]]
        self.assertEqual(len(over), 1)
        self.assertEqual(over[0]["name"], "Bartholomew-Castella")
        self.assertEqual(over[0]["full_name"], "Bartholomew-Castellan, Leopold")
        self.assertEqual(over[0]["warning"]["import_status"], 0)
        self.assertTrue(over[0]["warning"]["delivered"])
        equal = [r for r in size["rows"] if r["bytes"] == 2000000]
        self.assertFalse(equal[0]["over"])
        # What IMPORT took is what the post office received.
        with open(os.path.join(self.work, "CCDATA", "MAILBAG.TXT"), encoding="cp437") as f:
            delivered = f.read().count("==== To: ")
        self.assertGreater(delivered, 0)
        sent = record["sent"]
        self.assertEqual(sent["warnings"] + sent["reports"], 8)
        self.assertEqual(record["exit_status"], 0)
        self.assertTrue(record["exit_status_asked"])
        self.assertFalse(record["fell_short"])
        self.assertEqual(record["settings"]["size_limit_kb"], 2000)
        self.assertEqual(os.listdir(os.path.dirname(record_path)), ["run.json"])

    def test_without_the_variables_the_run_is_as_before(self):
        plain = self.run_example()
        again = os.path.join(self.tmp, "again")
        shutil.copytree(os.path.join(SOURCE, "example"), again)
        recorded = run_korvel(again, "/ALL", "/M", "/T", path=self.postoffice,
                              env={"KORVEL_RECORD": os.path.join(self.tmp, "r.json")})
        self.assertEqual(plain.stdout, recorded.stdout)
        for name in ("MAILBOX.RPT", "MSGLOG.RPT", "TRASHLOG.RPT", "ADMIN.RPT"):
            with open(os.path.join(self.work, name), "rb") as a, \
                    open(os.path.join(again, name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)

    def test_dry_run_keeps_every_message_and_sends_none(self):
        dry = os.path.join(self.tmp, "dry")
        record_path = os.path.join(self.tmp, "dry.json")
        mailbag = os.path.join(self.work, "CCDATA", "MAILBAG.TXT")
        before = open(mailbag, "rb").read() if os.path.exists(mailbag) else b""
        result = self.run_example(KORVEL_DRY_RUN=dry, KORVEL_RECORD=record_path)
        lines = console_lines(result)
        after = open(mailbag, "rb").read() if os.path.exists(mailbag) else b""
        self.assertEqual(before, after)  # IMPORT never ran
        shown = [line for line in lines if line.startswith("IMPORT ")]
        self.assertTrue(shown)
        self.assertTrue(all(line.endswith(" @UMSGLOG.RPT (dry run: not sent)") or
                            line.endswith(" @TRSHLOG.RPT (dry run: not sent)") for line in shown))
        last = [line for line in lines if line][-1]
        self.assertEqual(last, "Dry run: 5 user warning(s) and 3 administrators' report(s) not "
                               "sent; their message files are in " + dry)
        kept = sorted(os.listdir(dry))
        self.assertEqual(kept[:3], ["001-warning-size-Bartholomew-Castellan__Leopold.RPT",
                                    "002-report-size-ADMINISTRATORS-MAILBOX.RPT",
                                    "002-report-size-ADMINISTRATORS.RPT"])
        self.assertEqual(len(kept), 11)
        # The last of each kept is the message file the run left.
        with open(os.path.join(dry, "008-report-trash-ADMINISTRATORS.RPT"), "rb") as f, \
                open(os.path.join(self.work, "ADMIN.RPT"), "rb") as left:
            self.assertEqual(f.read(), left.read())
        record = validate(self, record_path)
        self.assertTrue(record["dry_run"])
        self.assertEqual(record["sent"], {"warnings": 0, "reports": 0})
        self.assertEqual(record["not_sent"], {"warnings": 5, "reports": 3})
        report = record["checks"][0]["report"]
        self.assertEqual(report["kept_as"], "002-report-size-ADMINISTRATORS.RPT")
        self.assertFalse(report["submitted"])

    def test_a_record_that_cannot_be_written_is_no_success(self):
        result = self.run_example(KORVEL_RECORD=os.path.join(self.tmp, "no", "such", "r.json"),
                                  KORVEL_STATUS="1")
        self.assertEqual(result.returncode, 74)
        last = [line for line in console_lines(result) if line][-1]
        self.assertTrue(last.startswith("The run's record could not be written: "), last)

    def test_screens_and_a_missing_setting_are_recorded_too(self):
        record_path = os.path.join(self.tmp, "screen.json")
        run_korvel(self.work, "/C", env={"KORVEL_RECORD": record_path}, path=self.postoffice)
        record = validate(self, record_path)
        self.assertFalse(record["check_run"])
        self.assertEqual(record["checks"], [])
        self.assertIsNone(record["settings"])
        os.remove(os.path.join(self.work, "POSTKEEP.INI"))
        with open(os.path.join(self.work, "POSTKEEP.INI"), "w") as f:
            f.write("[KORVEL.EXE]\r\nPONAME=MAIN\r\nPOPASS=SECRET1\r\n")
        result = run_korvel(self.work, "/ALL", "/T", env={"KORVEL_RECORD": record_path,
                                                          "KORVEL_STATUS": "1"},
                            path=self.postoffice)
        record = validate(self, record_path)
        self.assertEqual(result.returncode, record["exit_status"])
        self.assertEqual(record["stopped"], "settings missing")
        self.assertEqual([(c["check"], c["made"]) for c in record["checks"]],
                         [("mailbox size", False), ("trash", False)])


class MaildirExample(unittest.TestCase):
    """example-maildir/ on a store made by its script."""

    def test_record_of_the_maildir_example(self):
        maildir = os.path.join(BUILD, "maildir")
        if not os.path.exists(os.path.join(maildir, "CHKSTAT.EXE")):
            self.skipTest("the Maildir programs are not built")
        tmp = tempfile.mkdtemp(prefix="korvel-record-maildir-")
        try:
            work = os.path.join(tmp, "work")
            shutil.copytree(os.path.join(SOURCE, "example-maildir"), work)
            env = {"HOME": work, "PATH": maildir + ":/usr/bin:/bin"}
            subprocess.run(["sh", "make_store.sh"], cwd=work, env=env, check=True,
                           stdout=subprocess.DEVNULL, timeout=120)
            record_path = os.path.join(tmp, "maildir.json")
            result = run_korvel(work, "/ALL", "/M", "/T", path=maildir,
                                env={"KORVEL_RECORD": record_path})
            self.assertEqual(result.returncode, 0)
            record = validate(self, record_path)
            self.assertTrue(all(c["made"] for c in record["checks"]))
            warned = [r for c in record["checks"] for r in c["rows"] if "warning" in r]
            self.assertTrue(warned)
            self.assertTrue(all(r["warning"]["delivered"] for r in warned))
            page = make_page([record_path])
            os.makedirs(ARTEFACTS, exist_ok=True)
            with open(os.path.join(ARTEFACTS, "maildir-example-report.html"), "w",
                      encoding="utf-8") as f:
                f.write(page)
            open_in_browser(self, page, "maildir-example-report.png", record)
        finally:
            shutil.rmtree(tmp)


def make_page(records):
    result = subprocess.run([REPORT, *records], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=60)
    if result.returncode != 0:
        raise AssertionError(result.stderr.decode())
    return result.stdout.decode("utf-8")


# Measures the chart as the browser laid it out and writes what it found
# into the page, where --dump-dom shows it. The page itself has no script.
MEASURE = """<script>
addEventListener('load', () => {
  const chart = document.getElementById('size-chart');
  const box = chart ? chart.getBoundingClientRect() : {width: 0};
  const bars = [...document.querySelectorAll('#size-chart rect.bar')].map(rect => ({
    name: rect.dataset.name, bytes: Number(rect.dataset.bytes),
    width: rect.getBoundingClientRect().width * 720 / box.width,
    label: rect.parentNode.querySelector('text.label').textContent}));
  const out = document.createElement('pre');
  out.id = 'measured';
  out.textContent = JSON.stringify({bars, innerWidth,
                                    scrollWidth: document.documentElement.scrollWidth});
  document.body.appendChild(out);
});
</script>"""


# A page shown at a phone's width inside a frame, measured from outside.
PHONE = """<!DOCTYPE html><html><body style="margin:0">
<iframe id="phone" style="width:390px;height:3000px;border:0" srcdoc="%s"></iframe>
<pre id="measured"></pre>
<script>
document.getElementById('phone').addEventListener('load', () => {
  const frame = document.getElementById('phone').contentWindow;
  const doc = frame.document;
  const chart = doc.getElementById('size-chart');
  const box = chart.getBoundingClientRect();
  document.getElementById('measured').textContent = JSON.stringify({
    innerWidth: frame.innerWidth, scrollWidth: doc.documentElement.scrollWidth,
    labelPixels: 12 * box.width / 720,
    boxes: [...doc.querySelectorAll('div.scroll')].map(b => b.getBoundingClientRect().width)});
});
</script></body></html>"""


def browse(page, width, screenshot=None):
    browser = chromium()
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--enable-logging=stderr", "--v=0", "--virtual-time-budget=3000",
             "--window-size=%d,1200" % width]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")
    with tempfile.TemporaryDirectory(prefix="korvel-chromium-") as profile:
        path = os.path.join(profile, "page.html")
        with open(path, "w", encoding="utf-8") as f:
            f.write(page)
        flags.append("--user-data-dir=" + os.path.join(profile, "profile"))
        action = ["--screenshot=" + screenshot] if screenshot else ["--dump-dom"]
        result = subprocess.run([browser, *flags, *action, "file://" + path],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    console = [line for line in result.stderr.decode(errors="replace").splitlines()
               if ":CONSOLE" in line]
    return result, console


def open_in_browser(test, page, screenshot_name, record):
    # The page as it is: no console message at all, and a screenshot.
    os.makedirs(ARTEFACTS, exist_ok=True)
    shot = os.path.join(ARTEFACTS, screenshot_name)
    result, console = browse(page, 800, shot)
    test.assertEqual(console, [])
    test.assertTrue(os.path.getsize(shot) > 1000)
    # Measured, on a desktop's width and the narrowest a headless window
    # takes (500 pixels, a large phone's).
    size = next(c for c in record["checks"] if c["check"] == "mailbox size")
    rows = sorted(size["rows"], key=lambda r: -r["bytes"])[:50]
    scale = max([size["limit"]["kilobytes"] * 1000] + [r["bytes"] for r in rows])
    for width in (800, 500):
        measured_page = page.replace("</body>", MEASURE + "</body>")
        result, console = browse(measured_page, width)
        test.assertEqual(console, [])
        dom = result.stdout.decode("utf-8")
        found = re.search(r'<pre id="measured">(.*?)</pre>', dom, re.S)
        test.assertIsNotNone(found, dom[-2000:])
        measured = json.loads(found.group(1).replace("&quot;", '"').replace("&amp;", "&"))
        bars = measured["bars"]
        test.assertEqual([b["name"] for b in bars], [r["full_name"] or r["name"] for r in rows])
        test.assertEqual([b["bytes"] for b in bars], [r["bytes"] for r in rows])
        for bar in bars:
            test.assertAlmostEqual(bar["width"], bar["bytes"] / scale * 380, delta=0.6)
            test.assertTrue(bar["label"].startswith(bar["name"][:20]))
        # Nothing wider than the window: a wide table scrolls in its own box.
        test.assertLessEqual(measured["scrollWidth"], measured["innerWidth"])
    # On a phone of 390 pixels (narrower than a headless window goes: the
    # page in a frame of that width): the chart's labels keep their size,
    # the chart and the tables scroll in their own boxes, the page not.
    framed = PHONE % html.escape(page, quote=True)
    result, console = browse(framed, 800)
    test.assertEqual(console, [])
    dom = result.stdout.decode("utf-8")
    found = re.search(r'<pre id="measured">(.*?)</pre>', dom, re.S)
    test.assertIsNotNone(found, dom[-2000:])
    phone = json.loads(html.unescape(found.group(1)))
    test.assertEqual(phone["innerWidth"], 390)
    test.assertLessEqual(phone["scrollWidth"], 390)
    test.assertGreaterEqual(phone["labelPixels"], 11.5)
    test.assertTrue(phone["boxes"], "the tables stand in boxes")
    for width in phone["boxes"]:
        test.assertLessEqual(width, 390)


class Page(unittest.TestCase):
    """korvel-report on the example's records."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="korvel-page-")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def night(self, name, day):
        work = os.path.join(self.tmp, name)
        shutil.copytree(os.path.join(SOURCE, "example"), work)
        record_path = os.path.join(self.tmp, name + ".json")
        env = {"KORVEL_RECORD": record_path}
        result = run_korvel(work, "/ALL", "/M", "/T", env=env,
                            path=os.path.join(BUILD, "postoffice"))
        self.assertEqual(result.returncode, 0)
        # An older night: the same run, its date moved back.
        with open(record_path, encoding="utf-8") as f:
            record = json.load(f)
        record["started"] = "2026-12-%02dT02:00:00+00:00" % day
        for row in record["checks"][0]["rows"]:
            row["bytes"] -= (25 - day) * 10000
        with open(record_path, "w", encoding="utf-8") as f:
            json.dump(record, f)
        return record_path

    def test_page_renders_in_a_browser_and_validates(self):
        newest = self.night("newest", 24)
        older = [self.night("older%d" % day, day) for day in (21, 22, 23)]
        page = make_page([newest] + older)
        self.assertNotIn("<script", page)
        self.assertNotRegex(page, r'(src|href)="(https?:)?//')
        self.assertIn('id="history"', page)
        # The chart's figures stand in a table too, for a mail client
        # that shows no SVG: one row a bar, largest first.
        table = re.search(r'<table id="size-table">(.*?)</table>', page, re.S).group(1)
        self.assertEqual(len(re.findall(r"<tr", table)), 1 + 5)
        self.assertIn("<td>Bartholomew-Castellan, Leopold</td><td class=\"n\">2,440</td>", table)
        os.makedirs(ARTEFACTS, exist_ok=True)
        with open(os.path.join(ARTEFACTS, "example-report.html"), "w", encoding="utf-8") as f:
            f.write(page)
        with open(newest, encoding="utf-8") as f:
            record = json.load(f)
        open_in_browser(self, page, "example-report.png", record)
        tidy = shutil.which("tidy")
        result = subprocess.run([tidy, "-q", "-e", "--show-warnings", "yes"], input=page.encode(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr.decode())

    def test_a_directory_of_nights_gives_its_newest_and_the_ones_before(self):
        """Dated records (KORVEL_RECORD=.../run-%Y-%m-%d.json) in one
        directory: the newest by name is the night shown, the rest its
        history; two runs of one day are told apart by their times."""
        nights = os.path.join(self.tmp, "records")
        os.makedirs(nights)
        for name, day, hour in (("run-2026-12-22.json", 22, 2), ("run-2026-12-23.json", 23, 2),
                                ("run-2026-12-24T0200.json", 24, 2),
                                ("run-2026-12-24T1400.json", 24, 14)):
            path = self.night(name[:-5], day)
            with open(path, encoding="utf-8") as f:
                record = json.load(f)
            record["started"] = "2026-12-%02dT%02d:00:00+00:00" % (day, hour)
            with open(os.path.join(nights, name), "w", encoding="utf-8") as f:
                json.dump(record, f)
        page_path = os.path.join(self.tmp, "page.html")
        result = subprocess.run([REPORT, "--top=3", "--output=" + page_path, nights],
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"")
        with open(page_path, encoding="utf-8") as f:
            page = f.read()
        history = re.search(r'<section id="history">(.*?)</section>', page, re.S).group(1)
        self.assertEqual(re.findall(r'<th class="n">([^<]*)</th>', history),
                         ["2026-12-22", "2026-12-23", "2026-12-24 02:00", "2026-12-24 14:00"])
        table = re.search(r'<table id="size-table">(.*?)</table>', page, re.S).group(1)
        self.assertEqual(len(re.findall(r"<tr", table)), 1 + 3, "--top=3")

    def test_it_answers_as_a_linux_program(self):
        for arguments, status, out in ((["--help"], 0, b"usage: korvel-report"),
                                       (["--version"], 0, b"korvel-report (korvel) "),
                                       (["--top=0", "x.json"], 1, b""),
                                       (["--colour"], 1, b""), ([], 1, b"")):
            result = subprocess.run([REPORT] + arguments, capture_output=True, timeout=60)
            self.assertEqual(result.returncode, status, arguments)
            self.assertTrue(result.stdout.startswith(out), arguments)
            if status:
                self.assertIn(b"usage: korvel-report", result.stderr)

    def test_the_fixture_of_the_windows_package_test_is_a_record(self):
        validate_only(os.path.join(HERE, "night.json"))

    def test_not_a_record_is_refused(self):
        bad = os.path.join(self.tmp, "bad.json")
        for text in ('{"format": "other", "version": 1}', "{", "[]"):
            with open(bad, "w") as f:
                f.write(text)
            result = subprocess.run([REPORT, bad], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stdout, b"")
            self.assertTrue(result.stderr.startswith(b"korvel-report: " + bad.encode()))


if __name__ == "__main__":
    missing = [what for what, there in (("jsonschema", jsonschema), ("chromium", chromium()),
                                        ("tidy", shutil.which("tidy"))) if not there]
    if missing:
        print("missing: " + ", ".join(missing))
        sys.exit(1 if os.environ.get("KORVEL_REQUIRE_BROWSER") else 77)
    unittest.main()
