#!/usr/bin/env bash
# Takes docs/window.png: the program's window at start, run by wine64 on a
# virtual display (Xvfb) in the zh_CN locale with a Chinese font. With
# --scaled it takes docs/window-144dpi.png instead: the release program
# (build/win32) under Debian 13's i386 Wine 10 with the display at 144 DPI
# (150 %), as a tester sets it (LogPixels), where Wine enlarges the window as
# Windows does; the picture is what the X display shows of the window's
# client area (Wine leaves the frame to a window manager, and there is none).
#   docs/make-screenshot.sh [BUILD_DIR]     (default build/win64)
#   docs/make-screenshot.sh --scaled        (build/win32)
set -euo pipefail
cd "$(dirname "$0")/.."
scaled=0
[ "${1:-}" = --scaled ] && { scaled=1; shift; }
if [ $scaled = 1 ]; then
  program=build/win32/tollimer.exe session=build/screenshot-wine10 options=(--i386=trixie --bare)
  picture=docs/window-144dpi.png
  export TOLLIMER_WINE_TIMEOUT=0
else
  program=${1:-build/win64}/tollimer.exe session=build/screenshot-wine options=()
  picture=docs/window.png
fi
[ -f "$program" ] || { echo "no $program: build its preset first" >&2; exit 1; }

scripts/wine/session.sh start "$session" "${options[@]}"
if [ $scaled = 1 ]; then
  # The display's DPI is read when Wine's session starts.
  scripts/wine/exec.sh "$session" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
    /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
  scripts/wine/session.sh stop "$session"
  scripts/wine/session.sh start "$session" "${options[@]}"
fi
scripts/wine/cjk-fonts.sh "$session"
trap 'scripts/wine/session.sh stop "$session"' EXIT
scripts/wine/exec.sh "$session" "$program" &
source scripts/wine/env.sh "$session"
window=$(timeout 180 xdotool search --sync --onlyvisible --name '^Tollimer$' | head -1)
sleep $((1 + 4 * scaled))  # let the window paint
import -window "$window" "$picture"
echo "$picture: $(identify -format '%wx%h' "$picture")"
