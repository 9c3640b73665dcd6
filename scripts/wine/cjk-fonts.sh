#!/usr/bin/env bash
# Gives a wine session's prefix an outline font for a Chinese system's UI font
# (宋体), which has no file here: without it Wine draws Chinese captions with
# another font's bitmap strikes, broken at this size. For what people look at
# (the run command, the README's screenshot); the tests keep Wine's own choice,
# whose plain-coloured text they read back.
#   scripts/wine/cjk-fonts.sh STATE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for font in SimSun NSimSun 宋体 新宋体; do
  "$here/exec.sh" "$1" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
done
