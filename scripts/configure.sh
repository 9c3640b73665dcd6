#!/usr/bin/env bash
# Configures the build folder of a CMake preset (build/PRESET), as
# `cmake --preset PRESET [ARGS...]` does, and anew when the folder was made
# in another place: a tree that was moved or copied keeps the old place in
# each build folder's cache, which CMake refuses ("CMakeCache.txt directory
# ... is different"). The built files stay and are rebuilt as needed.
#   scripts/configure.sh PRESET [ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
folder=$(pwd -P)/build/$preset
cache=$folder/CMakeCache.txt
if [ -f "$cache" ]; then
  made_in=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$cache")
  if [ "$made_in" != "$folder" ]; then
    echo "build/$preset was configured in $made_in; configuring it anew here" >&2
    rm -rf "$cache" "$folder/CMakeFiles"
  fi
fi
cmake --preset "$@"
