# Sourced: the environment of a wine test session kept in the folder $1, and
# the commands that run its Wine: wine64 on the host, or, for a session
# started with --i386, the i386 Wine of the emulated chroot (i386-setup.sh).
state_dir=$(cd "$1" && pwd)
export WINEPREFIX="$state_dir/prefix"
export WINEDEBUG=${WINEDEBUG:--all}
# Mono is not needed and would ask to be installed.
export WINEDLLOVERRIDES="mscoree=d;winemenubuilder.exe=d"
# The ANSI code page follows the locale: GBK, as on the systems the tool targets.
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
if [ -f "$state_dir/display" ]; then
  DISPLAY=$(cat "$state_dir/display")
  export DISPLAY
fi
if [ -f "$state_dir/i386" ]; then
  wine_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  export WINEARCH=win32
  # After a crash Wine's automatic debugger can hang the run under the
  # emulation: a crash ends the program instead.
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winedbg.exe=d"
  # Read by tests that skip a case the emulation cannot run (see tests/README).
  export TOLLIMER_EMULATED_I386=1
  wine_command=(timeout -k 10 "${TOLLIMER_WINE_TIMEOUT:-600}" "$wine_scripts/i386-chroot.sh" /usr/lib/wine/wine)
  wineserver_command=("$wine_scripts/i386-chroot.sh" /usr/lib/wine/wineserver)
else
  wine_command=(/usr/lib/wine/wine64)
  wineserver_command=(/usr/lib/wine/wineserver)
fi
