# Sourced: the environment of a wine test session kept in the folder $1.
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
