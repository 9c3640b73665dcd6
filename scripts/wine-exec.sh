#!/usr/bin/env bash
# Runs a Windows program under wine64 in the test session kept in STATE_DIR
# (see wine-session.sh): its prefix, its virtual display, a zh_CN locale.
#   scripts/wine-exec.sh STATE_DIR program.exe [args...]
set -euo pipefail
state=$1
shift
source "$(dirname "$0")/wine-env.sh" "$state"
exec /usr/lib/wine/wine64 "$@"
