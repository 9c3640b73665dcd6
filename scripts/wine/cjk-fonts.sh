#!/usr/bin/env bash
# Gives a wine session's prefix the fonts that what people look at needs (the
# run command, the README's screenshot); the tests keep Wine's own choice,
# whose plain-coloured text they read back.
# - An outline font for a Chinese system's UI font (宋体), which has no file
#   here: without it Wine draws Chinese captions with another font's bitmap
#   strikes, broken at this size.
# - Wine's own Marlett (package fonts-wine), which draws the title bar's
#   buttons: this Wine does not look for it in its data folder, only in the
#   prefix's Fonts folder, and without it the buttons show as the letters
#   "0 1 r".
#   scripts/wine/cjk-fonts.sh STATE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for font in SimSun NSimSun 宋体 新宋体; do
  "$here/exec.sh" "$1" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
done
marlett=/usr/share/wine/fonts/marlett.ttf
if [ -f "$marlett" ]; then
  fonts=$(cd "$1" && pwd)/prefix/drive_c/windows/Fonts
  mkdir -p "$fonts"
  cp -u "$marlett" "$fonts/"
else
  echo "no $marlett (package fonts-wine): the title bar's buttons show as letters" >&2
fi
