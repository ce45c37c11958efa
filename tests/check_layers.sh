#!/bin/sh
# SPDX-License-Identifier: MIT
# The house's rules, held over every file but the tests:
# - korvel's rooms include only themselves and the rooms below them:
#   run > checks > postoffice > settings > text > platform; the words
#   that cross a process boundary (src/protocol/) are on the ground floor,
#   beneath every room of korvel's and the tools', and include only themselves;
# - the programs beside korvel (tools/) include only their own room,
#   tools/common/ (korvel's half of the post-office protocol, which
#   includes no store), tools/system/ (the tools' seam to a Unix system:
#   their own files and the one command runner), tools/mailhost/ (what a
#   Unix mail host's stores share, which includes no store either) and
#   src/platform/; no store includes another;
# - only the platform reaches the system: no other file names one
#   (platform/posix/, platform/windows/, _WIN32, __linux__, __unix__) or
#   includes a system header (a <....h> header; those of the libraries of
#   their fields the tools use, libcurl's and crypt(3)'s, are none). The
#   exceptions, and only they: korvel-cmd's two launch files (the
#   interpreter's own way of starting a program on each system), the
#   tools' seam to a Unix system and the Maildir room (a Unix store, built
#   on POSIX only, which reaches its files one descriptor at a time).
#
#   tests/check_layers.sh SRC     (the tools/ beside SRC is checked too)
src=${1:-src}
tools=$(dirname "$src")/tools
status=0
speaks_the_system() {
  case $1 in
    "$src"/platform/*) return 0 ;;
    "$tools"/interpreter/launch_posix.cc | "$tools"/interpreter/launch_windows.cc) return 0 ;;
    "$tools"/system/* | "$tools"/maildir/*) return 0 ;;
  esac
  return 1
}
allowed() {
  case $1 in
    protocol) echo "protocol" ;;
    platform) echo "protocol platform" ;;
    text) echo "protocol platform text" ;;
    settings) echo "protocol platform text settings" ;;
    postoffice) echo "protocol platform text settings postoffice" ;;
    checks) echo "protocol platform text settings postoffice checks" ;;
    run) echo "protocol platform text settings postoffice checks run" ;;
    tools/common) echo "protocol platform common" ;;
    tools/system) echo "protocol platform system" ;;
    tools/mailhost) echo "protocol platform common system mailhost" ;;
    tools/postoffice) echo "protocol platform common postoffice" ;;  # the demo store is no Unix store
    tools/report) echo "protocol platform report" ;;
    tools/*) echo "protocol platform common system mailhost ${1#tools/}" ;;
  esac
}
check_room() {  # DIRECTORY ROOM
  ok=$(allowed "$2")
  for file in "$1"/*.cc "$1"/*.h; do
    [ -f "$file" ] || continue
    case $file in *_test.cc | *_test.h) continue ;; esac  # the tests, and what only they include
    for used in $(sed -n 's/^#include "\([a-z]*\)\/.*/\1/p' "$file" | sort -u); do
      case " $ok " in
        *" $used "*) ;;
        *) echo "$file includes $used/, which $2/ may not reach"; status=1 ;;
      esac
    done
    speaks_the_system "$file" && continue
    if grep -q '#include "platform/\(posix\|windows\)/\|_WIN32\|__linux__\|__unix__' "$file"; then
      echo "$file knows which system it runs on"; status=1
    fi
    for header in $(sed -n 's/^#include <\([^>]*\.h\)>.*/\1/p' "$file"); do
      case $header in
        curl/* | crypt.h) ;;  # the libraries of their fields, which the tools may use
        *) echo "$file includes the system's <$header>"; status=1 ;;
      esac
    done
  done
}
for room in protocol platform text settings postoffice checks run; do
  for directory in "$src/$room" "$src/$room"/*; do
    [ -d "$directory" ] && check_room "$directory" "$room"
  done
done
for directory in "$tools"/*; do
  [ -d "$directory" ] && check_room "$directory" "tools/$(basename "$directory")"
done
[ $status -eq 0 ] && echo "rooms include only lower rooms; only the platform speaks the system"
exit $status
