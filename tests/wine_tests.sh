#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the tests of a Windows cross-build under wine:
#   tests/wine_tests.sh BUILD [CTEST-ARGS...]
# The wine prefix lives in BUILD/wine-prefix (made once, in a few seconds)
# unless WINEPREFIX names another. One persistent wineserver serves every
# test: started here with no descriptor of ctest's, since a server started
# by a test would inherit its output pipes and hold each test open until it
# exits. It is stopped at the end. Under a machine loaded far past its
# cores, wine now and then fails to start a process (the interpreter or a
# post-office program); a test that fails is run again, up to three times,
# every failed attempt stays in the output, and the tests that needed a
# second attempt are listed at the end with their failed attempts.
set -eu
build=$1
shift
WINEPREFIX=${WINEPREFIX:-$(cd "$build" && pwd)/wine-prefix}
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}  # no Mono or Gecko to offer
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || true  # one may run already
log=$(mktemp)
trap 'rm -f "$log" "$log.rc"; wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true' EXIT
wineboot --init </dev/null >/dev/null 2>&1
{
  status=0
  ctest --test-dir "$build" --output-on-failure --repeat until-pass:3 "$@" || status=$?
  echo "$status" >"$log.rc"
} 2>&1 | tee "$log"
# A pass after a failed attempt passes, but is said, with its attempts: a
# flake is no secret.
retried=$(sed -n -E 's/^.*Test +#[0-9]+: ([^ ]+) .*\*\*\*(Failed|Timeout|Exception).*$/\1/p' "$log" |
  sort | uniq -c)
if [ -n "$retried" ]; then
  echo "Tests that failed an attempt (failed attempts, name):"
  echo "$retried"
fi
exit "$(cat "$log.rc")"
