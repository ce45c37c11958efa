#!/bin/sh
# The Windows zip as a user meets it: unpacked, its example run under wine
# through wine's own cmd.exe, the stand-ins found on the PATH. Console,
# reports and deliveries must equal those of the Linux build's run of the
# same example.
#   tests/windows_package_test.sh WINDOWS-BUILD LINUX-BUILD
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

unzip -q "$windows"/korvel-*-win64.zip -d "$work"
package=$(echo "$work"/korvel-*-win64)
stand_ins="Z:$(echo "$package/postoffice" | tr / '\\')"
(cd "$package/example" &&
  WINEPATH="$stand_ins" COMSPEC='C:\windows\system32\cmd.exe' \
    wine "$package/korvel.exe" /ALL /M /T </dev/null >"$work/windows.txt" 2>"$work/windows.err")

cp -r "$source/example" "$work/linux"
(cd "$work/linux" && COMSPEC= PATH="$linux/postoffice:$PATH" "$linux/korvel" /ALL /M /T \
  </dev/null >"$work/linux.txt")

status=0
cmp "$work/linux.txt" "$work/windows.txt" || { echo "the consoles differ"; status=1; }
for file in CCDATA/MAILBAG.TXT MAILBOX.RPT MSGLOG.RPT TRASHLOG.RPT ADMIN.RPT; do
  cmp "$work/linux/$file" "$package/example/$file" || { echo "$file differs"; status=1; }
done
grep -q "==== To: " "$package/example/CCDATA/MAILBAG.TXT" || { echo "nothing delivered"; status=1; }
[ -s "$work/windows.err" ] && { echo "standard error:"; cat "$work/windows.err"; status=1; }
[ $status -eq 0 ] && echo "the Windows package's example delivers what the Linux build's does"
exit $status
