#!/usr/bin/env bash
# Regenerates the committed decoder fixtures in fixtures/: small pictures in
# every format and variant the decoders handle, and for the lossless ones the
# pixels ImageMagick decodes from the very same files (NAME.rgba: raw RGBA,
# frames one after another). PNG and JPEG fixtures are compared against
# stb_image at test time instead, since ImageMagick decodes them with the same
# libraries as the program.
#   tests/picture/make-fixtures.sh    (needs ImageMagick's convert and python3)
set -euo pipefail
cd "$(dirname "$0")/fixtures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Two sources: a photo-like opaque picture with odd sides (row padding), and
# a gradient with a gradient of alpha.
convert logo: -resize 23x17! -depth 8 -strip "$work/photo.png"
convert -size 21x13 gradient:red-blue \( -size 13x21 gradient:white-black -rotate 90 \) \
  -alpha off -compose copy_opacity -composite -depth 8 -strip "$work/alpha.png"
convert "$work/alpha.png" -channel A -threshold 50% +channel "$work/cutout.png"

opaque_reference() { convert "$1" -alpha off -depth 8 "rgba:${1%.*}.rgba"; }
alpha_reference() { convert "$1" -depth 8 "rgba:${1%.*}.rgba"; }

# BMP
convert "$work/photo.png" -monochrome -type bilevel BMP3:bmp-1bit.bmp
convert "$work/photo.png" -colors 16 -type palette -compress none BMP3:bmp-4bit.bmp
convert "$work/photo.png" -colors 200 -type palette -compress none BMP3:bmp-8bit.bmp
convert "$work/photo.png" -type truecolor BMP3:bmp-24bit.bmp
convert "$work/photo.png" -colors 200 -type palette -compress none BMP2:bmp-core.bmp
convert "$work/alpha.png" BMP:bmp-32bit-alpha.bmp
for f in bmp-1bit bmp-4bit bmp-8bit bmp-24bit bmp-core; do opaque_reference $f.bmp; done
alpha_reference bmp-32bit-alpha.bmp
convert "$work/photo.png" -colors 200 -type palette -compress RLE BMP3:bmp-rle8.bmp
convert "$work/photo.png" -define bmp:subtype=RGB565 BMP:bmp-16bit.bmp
convert "$work/photo.png" -depth 8 "rgba:$work/photo.rgba"
convert "$work/alpha.png" -depth 8 "rgba:$work/alpha.rgba"

# GIF: a still picture, an interlaced one, and an animation whose frames
# cover parts of the screen, use transparency and all three disposals.
convert "$work/photo.png" -colors 64 gif-still.gif
convert "$work/photo.png" -colors 64 -interlace GIF gif-interlaced.gif
convert -size 24x20 xc:navy "$work/f0.png"
convert "$work/photo.png" -crop 10x8+5+4 +repage "$work/f1.png"
convert "$work/cutout.png" -crop 12x9+4+2 +repage "$work/f2.png"
convert -size 7x5 xc:yellow "$work/f3.png"
convert -dispose none -delay 20 -page 24x20+0+0 "$work/f0.png" \
  -dispose background -delay 5 -page 24x20+3+2 "$work/f1.png" \
  -dispose previous -delay 0 -page 24x20+9+8 "$work/f2.png" \
  -dispose none -delay 30 -page 24x20+15+1 "$work/f3.png" \
  -loop 0 gif-animated.gif
for f in gif-still gif-interlaced; do opaque_reference $f.gif; done
convert gif-animated.gif -coalesce -depth 8 rgba:gif-animated.rgba

# ICO and CUR
convert "$work/photo.png" -define icon:auto-resize=48,32,16 ico-sizes.ico
convert 'ico-sizes.ico[1]' -depth 8 rgba:ico-sizes.rgba
convert "$work/alpha.png" ico:ico-32bit-alpha.ico
alpha_reference ico-32bit-alpha.ico
convert "$work/cutout.png" -colors 16 -type palette ico:ico-4bit-mask.ico
alpha_reference ico-4bit-mask.ico
convert "$work/photo.png" \( +clone -alpha extract -fill black -colorize 100 -fill white -draw 'circle 11,8 11,1' \) \
  -alpha off -compose copy_opacity -composite -colors 200 -type palette ico:ico-8bit-mask.ico
alpha_reference ico-8bit-mask.ico

# PCX
convert "$work/photo.png" -colors 200 -type palette pcx-8bit.pcx
convert "$work/photo.png" -type truecolor pcx-24bit.pcx
for f in pcx-8bit pcx-24bit; do opaque_reference $f.pcx; done

# PNG and JPEG (compared with stb_image)
cp "$work/alpha.png" png-rgba.png
convert "$work/photo.png" -strip PNG24:png-rgb.png
convert "$work/photo.png" -colorspace gray -strip PNG8:png-gray.png
convert "$work/cutout.png" -colors 16 -strip PNG8:png-palette-trns.png
convert "$work/photo.png" -interlace PNG -strip PNG24:png-interlaced.png
convert "$work/photo.png" -quality 90 -strip jpeg-color.jpg
convert "$work/photo.png" -colorspace gray -quality 90 -strip jpeg-gray.jpg
convert "$work/photo.png" -interlace JPEG -quality 90 -strip jpeg-progressive.jpg
convert "$work/photo.png" -colorspace CMYK -quality 90 -strip jpeg-cmyk.jpg

# Files written here byte by byte, for variants ImageMagick does not write;
# ImageMagick still decodes them for the reference.
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]

def rgba(name, width, height):
    data = open(f"{work}/{name}.rgba", "rb").read()
    return [data[(y * width) * 4:(y * width + width) * 4] for y in range(height)]

def bmp(path, width, height, bits, rows, top_down=False, header_size=40):
    stride = (width * bits + 31) // 32 * 4
    body = b""
    for row in (rows if top_down else reversed(rows)):
        line = b""
        for x in range(width):
            r, g, b, a = row[4 * x:4 * x + 4]
            line += bytes([b, g, r]) + (bytes([0]) if bits == 32 else b"")
        body += line.ljust(stride, b"\0")
    info = struct.pack("<IiiHHIIiiII", header_size, width, -height if top_down else height, 1, bits, 0,
                       len(body), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    open(path, "wb").write(b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset) + info + body)

photo = rgba("photo", 23, 17)
bmp("bmp-24bit-topdown.bmp", 23, 17, 24, photo, top_down=True)
bmp("bmp-32bit.bmp", 23, 17, 32, photo)

# A two-colour PCX of version 3, which means no palette: 0 black, 1 white,
# as Paintbrush and GIMP show it. ImageMagick shows such files inverted, so
# the reference is the bilevel picture that was encoded, written alongside.
width, height = 23, 17
per_line = (width + 15) // 16 * 2
header = struct.pack("<BBBBHHHHHH48sBBHH58s", 0x0A, 3, 1, 1, 0, 0, width - 1, height - 1, 72, 72,
                     b"\0" * 48, 0, 1, per_line, 1, b"\0" * 58)
body = b""
reference = b""
for y, row in enumerate(photo):
    line = bytearray(per_line)
    for x in range(width):
        r, g, b, a = row[4 * x:4 * x + 4]
        white = (r * 299 + g * 587 + b * 114) // 1000 >= 128
        if white:
            line[x // 8] |= 0x80 >> (x % 8)
        reference += b"\xff\xff\xff\xff" if white else b"\0\0\0\xff"
    for byte in line:  # literal bytes; those that look like a run count go as runs of one
        body += bytes([0xC1, byte]) if byte >= 0xC0 else bytes([byte])
open("pcx-1bit.pcx", "wb").write(header + body)
open("pcx-1bit.rgba", "wb").write(reference)

# An icon whose one image is a PNG file, and a cursor.
png = open(f"{work}/alpha.png", "rb").read()
entry = struct.pack("<BBBBHHII", 21, 13, 0, 0, 1, 32, len(png), 6 + 16)
open("ico-png.ico", "wb").write(struct.pack("<HHH", 0, 1, 1) + entry + png)
cursor = bytearray(open("ico-4bit-mask.ico", "rb").read())
cursor[2] = 2
open("cur-4bit-mask.cur", "wb").write(bytes(cursor))
PY
opaque_reference bmp-24bit-topdown.bmp
opaque_reference bmp-32bit.bmp
cp "$work/alpha.rgba" ico-png.rgba
cp ico-4bit-mask.rgba cur-4bit-mask.rgba
ls
