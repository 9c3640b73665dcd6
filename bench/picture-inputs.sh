#!/usr/bin/env bash
# Writes the decoder benchmark's inputs into the given folder: a photo-like
# picture (a fixed plasma fractal) of 100x100 and 640x640 pixels in each
# format, as an avatar service would send it.
#   bench/picture-inputs.sh OUTPUT_FOLDER
set -euo pipefail
out=$1
mkdir -p "$out"
convert -seed 7 -size 640x640 plasma:fractal -blur 0x1 -depth 8 -strip "$out/source-640.png"
convert "$out/source-640.png" -resize 100x100 -strip "$out/source-100.png"
for size in 100 640; do
  source=$out/source-$size.png
  convert "$source" -type truecolor -compress none BMP3:"$out/picture-$size.bmp"
  convert "$source" -colors 256 "$out/picture-$size.gif"
  convert "$source" -colors 256 -type palette "$out/picture-$size.pcx"
  convert "$source" -quality 85 -sampling-factor 2x2 "$out/picture-$size.jpg"
  convert "$source" -strip PNG24:"$out/picture-$size.png"
done
touch "$out/.complete"
