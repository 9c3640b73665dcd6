#!/usr/bin/env bash
# Builds the program and runs it. This machine cannot run 32-bit code, so by
# default this runs the 64-bit build of the same code under wine64; with
# --release it runs the release program itself (build/win32/tollimer.exe)
# under the i386 Wine of an emulated chroot (scripts/emulation/setup.sh makes it
# the first time: see docs/testing.md, How long it takes). Without a display
# it starts a virtual one and writes a screenshot of the window.
# A build folder that was made in another place (the tree moved or copied) is
# configured anew.
#   scripts/run.sh [--release]
set -euo pipefail
cd "$(dirname "$0")/.."

release=0
[ "${1:-}" = --release ] && release=1

scripts/deps/install-packages.sh
scripts/deps/build-deps.sh x86_64-w64-mingw32
scripts/deps/build-deps.sh i686-w64-mingw32
for preset in win64 win32; do
  scripts/configure.sh "$preset" >/dev/null
  cmake --build --preset "$preset" --target tollimer >/dev/null
done

# The i386 session makes the emulated environment when it is missing
# (scripts/wine/session.sh --i386).
if [ $release = 1 ]; then
  session=build/run-wine32 program=build/win32/tollimer.exe arch=--i386
  screenshot=build/tollimer-release-window.png
  # The program runs until it is ended, not for the tests' time-out.
  export TOLLIMER_WINE_TIMEOUT=0
else
  session=build/run-wine program=build/win64/tollimer.exe arch=
  screenshot=build/tollimer-window.png
fi

if [ -n "${DISPLAY:-}" ]; then
  scripts/wine/session.sh start "$session" --current-display $arch
  scripts/wine/cjk-fonts.sh "$session"
  trap 'scripts/wine/session.sh stop "$session"' EXIT
  scripts/wine/exec.sh "$session" "$program"
  exit
fi

scripts/wine/session.sh start "$session" $arch
scripts/wine/cjk-fonts.sh "$session"
trap 'scripts/wine/session.sh stop "$session"' EXIT
echo "No display: the program runs on the virtual display $(cat "$session/display")."
scripts/wine/exec.sh "$session" "$program" &
program_pid=$!
source scripts/wine/env.sh "$session"
# Under the emulation the window takes up to half a minute to come up.
if window=$(timeout 180 xdotool search --sync --onlyvisible --name '^Tollimer$' | head -1) && [ -n "$window" ]; then
  sleep $((1 + 4 * release))  # let it paint
  import -window "$window" "$screenshot"
  echo "Screenshot of the window: $screenshot"
fi
echo "The program keeps running until you end it (Ctrl+C here, or DISPLAY=$DISPLAY xdotool key Escape)."
wait $program_pid
