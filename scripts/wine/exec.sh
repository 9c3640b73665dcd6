#!/usr/bin/env bash
# Runs a Windows program in the test session kept in STATE_DIR (see
# session.sh): its Wine, its prefix, its virtual display, a zh_CN locale.
# Under the i386 emulation every run ends after $TOLLIMER_WINE_TIMEOUT
# seconds (600 unless set; 0 for none).
#   scripts/wine/exec.sh STATE_DIR program.exe [args...]
set -euo pipefail
state=$1
shift
source "$(dirname "$0")/env.sh" "$state"
exec "${wine_command[@]}" "$@"
