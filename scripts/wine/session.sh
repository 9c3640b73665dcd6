#!/usr/bin/env bash
# Starts or stops a wine test session in STATE_DIR: a virtual display
# (Xvfb, 1024x768), a private Wine prefix (made once and kept), and one
# persistent wineserver so that the tests do not each start their own.
#   scripts/wine/session.sh start|stop STATE_DIR [--current-display]
#                           [--i386 | --i386=SUITE] [--bare] [--screen WxH]
# With --current-display the session uses $DISPLAY instead of a virtual one;
# with --i386 it runs the i386 Wine of Debian 12 under emulation, with
# --i386=trixie Debian 13's (scripts/emulation/setup.sh).
# With --bare a new prefix is left as Wine makes it, without the settings
# that the tests' own prefixes get (for the test bundle, which must need
# none); --screen sets the virtual display's size.
set -euo pipefail
action=$1
state=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
current_display=0 i386= bare=0 screen=1024x768
options=("${@:3}")
for ((i = 0; i < ${#options[@]}; i++)); do
  case ${options[i]} in
    --current-display) current_display=1 ;;
    --i386) i386=bookworm ;;
    --i386=*) i386=${options[i]#--i386=} ;;
    --bare) bare=1 ;;
    --screen) screen=${options[++i]} ;;
  esac
done

stop() {
  if [ -d "$state/prefix" ]; then
    (source "$here/env.sh" "$state"; "${wineserver_command[@]}" -k 2>/dev/null || true)
  fi
  if [ -f "$state/xvfb.pid" ]; then
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
    rm -f "$state/xvfb.pid" "$state/display"
  fi
}

case $action in
  stop) stop ;;
  start)
    stop
    if [ -n "$i386" ]; then
      "$here/../emulation/setup.sh" "$i386"
      echo "$i386" > "$state/i386"
    else
      rm -f "$state/i386"
    fi
    if [ $current_display = 1 ]; then
      echo "$DISPLAY" > "$state/display"
    else
      # -displayfd picks a free display number and reports it when ready.
      Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$state/display.num" >/dev/null 2>&1 &
      echo $! > "$state/xvfb.pid"
      for _ in $(seq 100); do [ -s "$state/display.num" ] && break; sleep 0.1; done
      [ -s "$state/display.num" ] || { echo "Xvfb did not start" >&2; exit 1; }
      echo ":$(cat "$state/display.num")" > "$state/display"
    fi
    source "$here/env.sh" "$state"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "${wine_command[@]}" wineboot -i >/dev/null 2>&1
      # Without a window manager Wine waits about 2 s whenever a top-level
      # window is destroyed, unless it leaves the windows unmanaged.
      [ $current_display = 1 ] || [ $bare = 1 ] || "${wine_command[@]}" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      "${wineserver_command[@]}" -w
    fi
    "${wineserver_command[@]}" -p >/dev/null 2>&1
    # Start Wine's own background processes now, detached from any test's
    # output, so that no test waits for them to end.
    "${wine_command[@]}" wineboot >/dev/null 2>&1 </dev/null
    ;;
  *) echo "usage: $0 start|stop STATE_DIR" >&2; exit 2 ;;
esac
