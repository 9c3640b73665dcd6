#!/usr/bin/env bash
# Takes docs/window.png: the program's window at start, run by wine64 on a
# virtual display (Xvfb) in the zh_CN locale with a Chinese font.
#   docs/make-screenshot.sh [BUILD_DIR]     (default build/win64)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/win64}/tollimer.exe
[ -f "$program" ] || { echo "no $program: build the win64 preset first" >&2; exit 1; }

session=build/screenshot-wine
scripts/wine/session.sh start "$session"
scripts/wine/cjk-fonts.sh "$session"
trap 'scripts/wine/session.sh stop "$session"' EXIT
scripts/wine/exec.sh "$session" "$program" &
source scripts/wine/env.sh "$session"
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tollimer$' | head -1)
sleep 1  # let the window paint
import -window "$window" docs/window.png
echo "docs/window.png: $(identify -format '%wx%h' docs/window.png)"
