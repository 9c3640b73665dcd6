#!/usr/bin/env bash
# Regenerates the committed decoder fixtures in fixtures/: small pictures in
# every format and variant the decoders handle, written by common encoders
# (ImageMagick, Pillow, libjpeg-turbo's cjpeg, and by hand where none writes
# the variant), and for the lossless ones the pixels ImageMagick decodes from
# the very same files (NAME.rgba: raw RGBA, frames one after another). PNG and
# JPEG fixtures are compared against stb_image at test time instead, since
# ImageMagick decodes them with the same libraries as the program.
#   tests/picture/make-fixtures.sh
# Needs ImageMagick's convert, python3 with Pillow (python3-pil) and cjpeg
# (libjpeg-turbo-progs); the tests need none of them.
set -euo pipefail
python=${PYTHON:-/usr/bin/python3}  # Debian's, which has Pillow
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
convert "$work/photo.png" -type truecolor -define bmp:subtype=RGB565 BMP:bmp-16bit.bmp
# The V5 header (124 bytes), as ImageMagick writes it by default.
convert "$work/photo.png" -type truecolor BMP:bmp-v5-24bit.bmp
convert "$work/photo.png" -colors 200 -type palette -compress none BMP:bmp-v5-8bit.bmp
for f in bmp-v5-24bit bmp-v5-8bit; do opaque_reference $f.bmp; done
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
$python - "$work" <<'PY'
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

# A cursor as ImageMagick writes one.
convert "$work/cutout.png" -colors 16 -type palette cur:cur-im.cur
alpha_reference cur-im.cur

# Pillow's encoders: BMP of 1, 8 (grey and palette) and 24 bits; GIF87a (a
# still picture without transparency), a transparent GIF and an animation
# with each disposal and frames at offsets; an icon of PNG images in three
# sizes; PCX of 8 and 24 bits; PNG of 1-bit, grey with alpha, 16-bit grey
# and a palette with transparency; JPEG in its default 4:2:0 and progressive.
$python - "$work" <<'PY'
import sys
from PIL import Image
work = sys.argv[1]
photo = Image.open(f"{work}/photo.png").convert("RGB")
alpha = Image.open(f"{work}/alpha.png").convert("RGBA")
cutout = Image.open(f"{work}/cutout.png").convert("RGBA")

photo.convert("1").save("bmp-pil-1bit.bmp")
photo.convert("L").save("bmp-pil-8bit-grey.bmp")
photo.quantize(200).save("bmp-pil-8bit.bmp")
photo.save("bmp-pil-24bit.bmp")

photo.quantize(64).save("gif-87a.gif")
quantized = cutout.convert("RGB").quantize(31)
mask = cutout.getchannel("A").point(lambda a: 255 if a == 0 else 0)
quantized.paste(31, mask=mask)
quantized.save("gif-transparent.gif", transparency=31)

# Frames of a 26x20 screen: each draws a small picture somewhere else, so
# Pillow writes only the changed rectangle, at its offset.
frames = []
for i, (x, y) in enumerate([(0, 0), (6, 3), (2, 9), (13, 5)]):
    frame = Image.new("RGBA", (26, 20), (0, 0, 0, 0))
    frame.paste(photo.resize((11 + i, 9)), (x, y))
    if i == 2:
        frame.paste(cutout.resize((10, 7)), (x + 8, y + 2), cutout.resize((10, 7)))
    frames.append(frame)
frames[0].save("gif-pil-animated.gif", save_all=True, append_images=frames[1:], duration=[70, 120, 40, 300],
               disposal=[0, 1, 2, 3], loop=0)

photo.resize((48, 48)).save("ico-pil-png.ico", sizes=[(16, 16), (32, 32), (48, 48)])

photo.convert("L").save("pcx-pil-8bit-grey.pcx")
photo.save("pcx-pil-24bit.pcx")

photo.convert("1").save("png-pil-1bit.png")
alpha.convert("LA").save("png-pil-grey-alpha.png")
photo.convert("L").point(lambda v: v * 257, "I").convert("I;16").save("png-pil-grey-16bit.png")
cutout.quantize(16).save("png-pil-palette-trns.png")
photo.save("jpeg-pil-420.jpg", quality=85)
photo.save("jpeg-pil-progressive.jpg", quality=85, progressive=True)
PY
for f in bmp-pil-1bit bmp-pil-8bit-grey bmp-pil-8bit bmp-pil-24bit gif-87a pcx-pil-8bit-grey pcx-pil-24bit; do opaque_reference $f.${f%%-*}; done
alpha_reference gif-transparent.gif
convert gif-pil-animated.gif -coalesce -depth 8 rgba:gif-pil-animated.rgba
convert 'ico-pil-png.ico[1]' -depth 8 rgba:ico-pil-png.rgba

# PNG in each colour type and bit depth, with a transparent colour where the
# type allows one, and Adam7 interlace on a palette and a 16-bit RGBA file.
# -strip leaves out gAMA and cHRM: a 16-bit file without them is sRGB.
png() {  # name, colour type, bit depth, source, more options
  local name=$1 type=$2 depth=$3 source=$4
  shift 4
  convert "$source" "$@" -strip -define png:color-type=$type -define png:bit-depth=$depth "$name"
}
png png-grey-1bit.png 0 1 "$work/photo.png" -colorspace gray -threshold 50%
png png-grey-2bit.png 0 2 "$work/photo.png" -colorspace gray -depth 2
png png-grey-4bit.png 0 4 "$work/photo.png" -colorspace gray -depth 4
png png-grey-8bit.png 0 8 "$work/photo.png" -colorspace gray
png png-grey-16bit.png 0 16 "$work/photo.png" -colorspace gray -depth 16
png png-rgb-16bit.png 2 16 "$work/photo.png" -depth 16
png png-grey-alpha-8bit.png 4 8 "$work/alpha.png" -colorspace gray
png png-grey-alpha-16bit.png 4 16 "$work/alpha.png" -colorspace gray -depth 16
png png-rgba-16bit.png 6 16 "$work/alpha.png" -depth 16
png png-palette-1bit.png 3 1 "$work/photo.png" -colors 2
png png-palette-2bit.png 3 2 "$work/photo.png" -colors 4
png png-palette-4bit.png 3 4 "$work/photo.png" -colors 16
png png-interlaced-palette.png 3 8 "$work/cutout.png" -colors 60 -interlace PNG
png png-interlaced-rgba-16bit.png 6 16 "$work/alpha.png" -depth 16 -interlace PNG
# One colour transparent (tRNS) in a grey and an RGB file.
png png-grey-trns.png 0 8 "$work/photo.png" -colorspace gray -fuzz 10% -transparent 'gray(50%)'
png png-rgb-trns.png 2 8 "$work/photo.png" -fuzz 20% -transparent white

# cjpeg: each sampling of the colour components, progressive, grey, restart
# markers, optimized tables, and one component per scan (sequential).
convert "$work/photo.png" "$work/photo.ppm"
for sample in 1x1 2x1 1x2 2x2 4x1; do
  cjpeg -quality 90 -sample $sample -outfile jpeg-cjpeg-$sample.jpg "$work/photo.ppm"
done
cjpeg -quality 90 -progressive -sample 2x2 -outfile jpeg-cjpeg-progressive.jpg "$work/photo.ppm"
cjpeg -quality 90 -grayscale -outfile jpeg-cjpeg-grey.jpg "$work/photo.ppm"
cjpeg -quality 90 -grayscale -progressive -outfile jpeg-cjpeg-grey-progressive.jpg "$work/photo.ppm"
cjpeg -quality 90 -restart 1 -optimize -outfile jpeg-cjpeg-restart.jpg "$work/photo.ppm"
printf '0;\n1;\n2;\n' > "$work/scans.txt"
cjpeg -quality 90 -scans "$work/scans.txt" -outfile jpeg-cjpeg-component-scans.jpg "$work/photo.ppm"
# Arithmetic coding: shown only whole (not compared: stb_image does not read it).
cjpeg -quality 90 -arithmetic -outfile jpeg-cjpeg-arithmetic.jpg "$work/photo.ppm"
ls
