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
# and every failed attempt stays in the output.
set -eu
build=$1
shift
WINEPREFIX=${WINEPREFIX:-$(cd "$build" && pwd)/wine-prefix}
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}  # no Mono or Gecko to offer
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || true  # one may run already
trap 'wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true' EXIT
wineboot --init </dev/null >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure --repeat until-pass:3 "$@"
