#!/bin/sh
# Each room may include only itself and the rooms below it:
# run > checks > postoffice > settings > text > platform; and only the
# platform's own files may name a system.
src=${1:-src}
status=0
allowed() {
  case $1 in
    platform) echo "platform" ;;
    text) echo "platform text" ;;
    settings) echo "platform text settings" ;;
    postoffice) echo "platform text settings postoffice" ;;
    checks) echo "platform text settings postoffice checks" ;;
    run) echo "platform text settings postoffice checks run" ;;
  esac
}
for room in platform text settings postoffice checks run; do
  ok=$(allowed $room)
  for file in "$src/$room"/*; do
    [ -f "$file" ] || continue
    case $file in *_test.cc) continue ;; esac
    for used in $(sed -n 's/^#include "\([a-z]*\)\/.*/\1/p' "$file" | sort -u); do
      case " $ok " in
        *" $used "*) ;;
        *) echo "$file includes $used/, a room above $room/"; status=1 ;;
      esac
    done
  done
done
# Above the platform nothing knows which system it runs on.
for file in $(grep -rl '#include "platform/\(posix\|windows\)/\|_WIN32\|__linux__\|__unix__' \
    "$src" --include='*.cc' --include='*.h' | grep -v "^$src/platform/"); do
  echo "$file knows which system it runs on"; status=1
done
# The programs beside korvel reach the system through the platform's face:
# only korvel-cmd's two launch files may name one.
tools=$(dirname "$src")/tools
for file in $(grep -rl '#include "platform/\(posix\|windows\)/\|_WIN32\|__linux__\|__unix__' \
    "$tools" --include='*.cc' --include='*.h' | grep -v '/interpreter/launch_\(posix\|windows\)\.cc$'); do
  echo "$file knows which system it runs on"; status=1
done
[ $status -eq 0 ] && echo "rooms include only lower rooms"
exit $status
