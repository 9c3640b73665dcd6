#!/usr/bin/env bash
# Builds the program and runs it. The release program is 32-bit and cannot run
# on a machine without 32-bit support, so this runs the 64-bit build of the
# same code under wine64; without a display it starts a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh
scripts/build-deps.sh x86_64-w64-mingw32
scripts/build-deps.sh i686-w64-mingw32
for preset in win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target tollimer >/dev/null
done

session=build/run-wine
if [ -n "${DISPLAY:-}" ]; then
  scripts/wine-session.sh start "$session" --current-display
  scripts/wine-cjk-fonts.sh "$session"
  trap 'scripts/wine-session.sh stop "$session"' EXIT
  scripts/wine-exec.sh "$session" build/win64/tollimer.exe
  exit
fi

scripts/wine-session.sh start "$session"
scripts/wine-cjk-fonts.sh "$session"
trap 'scripts/wine-session.sh stop "$session"' EXIT
echo "No display: the program runs on the virtual display $(cat "$session/display")."
scripts/wine-exec.sh "$session" build/win64/tollimer.exe &
program=$!
source scripts/wine-env.sh "$session"
screenshot=build/tollimer-window.png
if window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Tollimer$' | head -1) && [ -n "$window" ]; then
  sleep 1  # let it paint
  import -window "$window" "$screenshot"
  echo "Screenshot of the window: $screenshot"
fi
echo "The program keeps running until you end it (Ctrl+C here, or DISPLAY=$DISPLAY xdotool key Escape)."
wait $program
