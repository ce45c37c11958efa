#!/bin/sh
# SPDX-License-Identifier: MIT
# The Windows zip as a user meets it: unpacked, its example run under wine
# through wine's own cmd.exe, the stand-ins found on the PATH. Console,
# reports and deliveries must equal those of the Linux build's run of the
# same example.
#   tests/windows_package_test.sh WINDOWS-BUILD LINUX-BUILD
# wine now and then fails to start a process under load (CreateProcess
# gives ERROR_INTERNAL_ERROR, and a post-office program never runs): a
# run that differs is shown and made once more from a fresh unpacking.
set -eu
windows=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
WINEPREFIX=${WINEPREFIX:-$windows/wine-prefix}
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || true  # one may run already
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

cp -r "$source/example" "$work/linux"
(cd "$work/linux" && COMSPEC= PATH="$linux/postoffice:$PATH" "$linux/korvel" /ALL /M /T \
  </dev/null >"$work/linux.txt")

# Unpacks the zip into $work/$1, runs its example, and compares.
windows_run() {
  unzip -q "$windows"/korvel-*-win64.zip -d "$work/$1"
  package=$(echo "$work/$1"/korvel-*-win64)
  stand_ins="Z:$(echo "$package/postoffice" | tr / '\\')"
  (cd "$package/example" &&
    WINEPATH="$stand_ins" COMSPEC='C:\windows\system32\cmd.exe' \
      wine "$package/korvel.exe" /ALL /M /T </dev/null >"$work/$1.txt" 2>"$work/$1.err")
  status=0
  cmp "$work/linux.txt" "$work/$1.txt" || { echo "the consoles differ"; status=1; }
  for file in CCDATA/MAILBAG.TXT MAILBOX.RPT MSGLOG.RPT TRASHLOG.RPT ADMIN.RPT; do
    if ! cmp -s "$work/linux/$file" "$package/example/$file"; then
      echo "$file differs (- Linux, + Windows):"
      diff -u "$work/linux/$file" "$package/example/$file" | head -20
      status=1
    fi
  done
  grep -q "==== To: " "$package/example/CCDATA/MAILBAG.TXT" || { echo "nothing delivered"; status=1; }
  # The manual travels with it, as text for Notepad.
  grep -q "EXIT STATUS" "$package/KORVEL-MANUAL.TXT" || { echo "no manual"; status=1; }
  grep -q "RUN RECORD" "$package/KORVEL-MANUAL.TXT" || { echo "no record in the manual"; status=1; }
  grep -q "korvel-report" "$package/KORVEL-REPORT-MANUAL.TXT" || { echo "no page manual"; status=1; }
  [ -s "$package/korvel-run-record.schema.json" ] || { echo "no schema"; status=1; }
  # Its korvel-report makes the page of a record, as the Linux build's does.
  if ! wine "$package/korvel-report.exe" "Z:$(echo "$source/tests/record/night.json" | tr / '\\')" \
      </dev/null >"$work/$1.html" 2>>"$work/$1.err" ||
    ! "$linux/korvel-report" "$source/tests/record/night.json" | cmp -s - "$work/$1.html"; then
    echo "korvel-report.exe's page differs"
    status=1
  fi
  if [ -s "$work/$1.err" ]; then
    echo "standard error:"
    cat "$work/$1.err"
    status=1
  fi
  if [ $status -ne 0 ]; then
    echo "the Windows run's files:"; ls -l "$package/example"
  fi
  return $status
}

if windows_run first || { echo "once more:"; windows_run second; }; then
  echo "the Windows package's example delivers what the Linux build's does"
else
  exit 1
fi
