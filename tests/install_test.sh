#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build into a scratch root (DESTDIR) and runs the installed
# korvel as cron would: no terminal, standard input /dev/null or closed, an
# environment of HOME and a PATH that names only the system and the
# installed stand-in post office, or no PATH at all; no COMSPEC. Its console and files must be
# those of the build tree's korvel on the source example, and both manual
# pages must render without a warning.
#
#   install_test.sh BUILD SOURCE
set -eu
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

DESTDIR="$scratch/root" cmake --install "$build" --prefix /opt/korvel >/dev/null
prefix="$scratch/root/opt/korvel"
for file in bin/korvel bin/korvel-cmd libexec/korvel/postoffice/CHKSTAT.EXE \
    libexec/korvel/postoffice/EXPORT.EXE libexec/korvel/postoffice/IMPORT.EXE \
    share/korvel/example/POSTKEEP.INI share/korvel/example/CCDATA/POSTOFF.DAT \
    share/man/man1/korvel.1.gz share/man/man1/korvel-cmd.1.gz share/man/man8/korvel-maildir.8.gz \
    libexec/korvel/maildir/CHKSTAT.EXE libexec/korvel/maildir/EXPORT.EXE \
    libexec/korvel/maildir/IMPORT.EXE libexec/korvel/maildir/korvel-maildir-secret \
    share/korvel/example-maildir/POSTKEEP.INI share/korvel/example-maildir/make_store.sh \
    share/doc/korvel/copyright share/doc/korvel/changelog.gz; do
  [ -e "$prefix/$file" ] || fail "$file was not installed"
done

# run NAME KORVEL POSTOFFICE EXAMPLE REDIRECT: one run of the checks in a copy
# of EXAMPLE, standard input as REDIRECT says; with REDIRECT "bare" there is no
# PATH at all and the post-office programs lie in the working directory, where
# the interpreter looks first.
run() {
  cp -r "$4" "$scratch/$1"
  (cd "$scratch/$1" && case $5 in
    null) env -i HOME="$scratch" PATH="$3:/usr/bin:/bin" "$2" /ALL /M /T </dev/null ;;
    closed) env -i HOME="$scratch" PATH="$3:/usr/bin:/bin" "$2" /ALL /M /T <&- ;;
    bare) cp "$3"/*.EXE . && env -i HOME="$scratch" "$2" /ALL /M /T </dev/null ;;
  esac >"$scratch/$1.out" 2>&1)
}
run reference "$build/korvel" "$build/postoffice" "$source/example" null
run cron "$prefix/bin/korvel" "$prefix/libexec/korvel/postoffice" "$prefix/share/korvel/example" null
run closed "$prefix/bin/korvel" "$prefix/libexec/korvel/postoffice" "$prefix/share/korvel/example" closed
run bare "$prefix/bin/korvel" "$prefix/libexec/korvel/postoffice" "$prefix/share/korvel/example" bare
grep -q "users found to have an oversized mailbox" "$scratch/reference.out" ||
  fail "the reference run did not check the example"
for name in cron closed bare; do
  cmp -s "$scratch/reference.out" "$scratch/$name.out" || fail "$name: the console differs"
  for file in MESSAGE.TMP MSGLOG.TMP TRASHLOG.TMP NAMES.TMP MAILBOX.RPT MSGLOG.RPT \
      TRASHLOG.RPT KV_USER.RPT UMSGLOG.RPT TRSHLOG.RPT ADMIN.RPT CCDATA/MAILBAG.TXT; do
    cmp -s "$scratch/reference/$file" "$scratch/$name/$file" || fail "$name: $file differs"
  done
done

# Rendered by man-db where it is installed (CI requires it).
if command -v man >/dev/null; then
  for page in man1/korvel.1 man1/korvel-cmd.1 man8/korvel-maildir.8; do
    warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/$page.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
  done
elif [ -n "${KORVEL_REQUIRE_PARTS:-}" ]; then
  fail "man is missing"
else
  echo "install test: no man here; the manual pages are not rendered"
fi

# The installed Maildir example, made and checked by the installed programs
# alone, as its manual page says.
cp -r "$prefix/share/korvel/example-maildir" "$scratch/maildir"
(cd "$scratch/maildir" && PATH="$prefix/libexec/korvel/maildir:/usr/bin:/bin" sh make_store.sh &&
  env -i HOME="$scratch" PATH="$prefix/libexec/korvel/maildir:/usr/bin:/bin" KORVEL_STATUS=1 \
    "$prefix/bin/korvel" /ALL /M /T </dev/null >"$scratch/maildir.out" 2>&1) ||
  fail "the Maildir example's run failed: $(cat "$scratch/maildir.out")"
grep -q " 1 users found to have an oversized mailbox" "$scratch/maildir.out" ||
  fail "the Maildir example found no oversized mailbox"
ls "$scratch/maildir/store/alexandra/Maildir/new/"* >/dev/null 2>&1 ||
  fail "the Maildir example delivered nothing into a Maildir"
echo "install test: installed korvel runs from cron as from the build tree"
