# Sourced: the environment of a wine test session kept in the folder $1, and
# the commands that run its Wine: wine64 on the host, or, for a session
# started with --i386, the i386 Wine of an emulated chroot (Debian 12's, or
# the release that --i386=SUITE named: scripts/emulation/setup.sh).
state_dir=$(cd "$1" && pwd)
export WINEPREFIX="$state_dir/prefix"
export WINEDEBUG=${WINEDEBUG:--all}
# Mono is not needed and would ask to be installed. Wine's automatic
# debugger would keep a crashed program waiting: a crash ends it instead,
# with a non-zero exit code.
export WINEDLLOVERRIDES="mscoree=d;winemenubuilder.exe=d;winedbg.exe=d"
# The ANSI code page follows the locale: GBK, as on the systems the tool targets.
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
if [ -f "$state_dir/display" ]; then
  DISPLAY=$(cat "$state_dir/display")
  export DISPLAY
fi
if [ -f "$state_dir/i386" ]; then
  wine_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  export WINEARCH=win32
  TOLLIMER_I386_SUITE=$(cat "$state_dir/i386")
  export TOLLIMER_I386_SUITE=${TOLLIMER_I386_SUITE:-bookworm}
  wine_command=(timeout -k 10 "${TOLLIMER_WINE_TIMEOUT:-600}" "$wine_scripts/emulation/chroot.sh" /usr/lib/wine/wine)
  wineserver_command=("$wine_scripts/emulation/chroot.sh" /usr/lib/wine/wineserver)
else
  wine_command=(/usr/lib/wine/wine64)
  wineserver_command=(/usr/lib/wine/wineserver)
fi
