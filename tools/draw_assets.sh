#!/usr/bin/env bash
# Draws the pictures under assets/ with ImageMagick 6. The files it writes are the editable
# originals; run it again to redraw them all, it always produces the same pictures.
#
# Toolbar icons are drawn as line art in a 32 x 32 unit space where pixel (x, y) spans x..x+1,
# so a 3-unit stroke centred on a .5 coordinate covers exactly three pixels. Each icon is first
# rendered 8 times larger as a white-on-black coverage mask, then averaged down to 32 x 32 and
# used as the alpha of a single ink colour: the background stays at alpha 0 and only the edges
# of the strokes come out partly transparent.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../assets"

ink='#2b2b2b'
cjk_bold=$(fc-match -f '%{file}' 'Noto Sans CJK SC:style=Bold')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Shared drawing state of the family: 8x supersampling, 3-unit strokes, round caps and joins.
# Inside an icon, "stroke black" / "fill black" erase what was drawn before.
base='affine 8,0,0,8,-0.5,-0.5
fill none stroke white stroke-width 3 stroke-linecap round stroke-linejoin round'

png32() {  # IN OUT: writes 8-bit RGBA with the colour type fixed
  convert "$1" -strip -define png:exclude-chunks=date,time \
    -define png:color-type=6 -define png:bit-depth=8 "PNG32:$2"
}

icon() {  # NAME, MVG on stdin
  local name=$1
  local mvg
  mvg="$base
$(cat)"
  convert -size 256x256 xc:black -draw "$mvg" -colorspace Gray \
    -filter Box -resize 32x32 "$work/$name-mask.png"
  convert -size 32x32 "xc:$ink" "$work/$name-mask.png" -alpha off \
    -compose CopyOpacity -composite "$work/$name-rgba.png"
  png32 "$work/$name-rgba.png" "$name.png"
}

# Open tray shared by import and export.
tray='path "M 4.5,18.5 V 28.5 H 28.5 V 18.5"'

# Import: an arrow coming down into the tray.
icon png_import <<EOF
$tray
line 16.5,4.5 16.5,21
path "M 10.5,15 L 16.5,21 L 22.5,15"
EOF

# Export: an arrow rising out of the tray.
icon png_export <<EOF
$tray
line 16.5,22 16.5,4.5
path "M 10.5,10.5 L 16.5,4.5 L 22.5,10.5"
EOF

# Recognise text: four corner brackets of a scan frame around a "T".
icon png_ocr <<'EOF'
path "M 4.5,10.5 V 4.5 H 10.5"
path "M 22.5,4.5 H 28.5 V 10.5"
path "M 28.5,22.5 V 28.5 H 22.5"
path "M 10.5,28.5 H 4.5 V 22.5"
line 11.5,11.5 21.5,11.5
line 16.5,11.5 16.5,22
EOF

# Screenshot: the two interlocking crop marks.
icon png_screenshot <<'EOF'
path "M 9.5,4.5 V 23.5 H 28.5"
path "M 4.5,9.5 H 23.5 V 28.5"
EOF

# Paragraph tidy: text lines, the middle one wrapping round onto the short last line.
icon png_finishing <<'EOF'
line 4.5,5.5 28.5,5.5
path "M 4.5,14.5 H 22.5 A 5.5,5.5 0 0 1 22.5,25.5 H 16.5"
path "M 19.5,22 L 16,25.5 L 19.5,29"
line 4.5,25.5 9.5,25.5
EOF

# Translation: a "文" and an "A", drawn as strokes (slightly thinner here, for the detail).
icon png_translation <<'EOF'
stroke-width 2.5
line 10.75,4.25 10.75,5.25
line 4.25,8.25 17.25,8.25
path "M 14.25,8.75 C 13.25,14 10.25,16.75 4.25,18"
path "M 7.25,8.75 C 8.25,14 11.25,16.75 17.25,18"
stroke-width 2.75
path "M 19,28.5 L 24,13.5 L 29,28.5"
line 20.75,23.75 27.25,23.75
EOF

# Clear: a waste bin with a lid and two ribs.
icon png_clear <<'EOF'
line 4.5,7.5 28.5,7.5
path "M 12.5,7.5 V 4.5 H 20.5 V 7.5"
path "M 7.5,11.5 V 26.5 A 2,2 0 0 0 9.5,28.5 H 23.5 A 2,2 0 0 0 25.5,26.5 V 11.5"
line 13.5,13.5 13.5,24
line 19.5,13.5 19.5,24
EOF

# Copy: a sheet in front of another.
icon png_copy <<'EOF'
roundrectangle 4.5,4.5 20.5,20.5 2,2
push graphic-context
  stroke black fill black stroke-width 6
  roundrectangle 12.5,12.5 28.5,28.5 2,2
pop graphic-context
roundrectangle 12.5,12.5 28.5,28.5 2,2
EOF

# Paste: a clipboard with a sheet laid on it.
icon png_paste <<'EOF'
path "M 9,6.5 H 6.5 A 2,2 0 0 0 4.5,8.5 V 26.5 A 2,2 0 0 0 6.5,28.5 H 11"
path "M 18,6.5 H 20.5 A 2,2 0 0 1 22.5,8.5 V 10"
push graphic-context
  stroke none fill white
  roundrectangle 8.5,3 18.5,9.5 1.5,1.5
pop graphic-context
roundrectangle 15.5,14.5 28.5,28.5 1.5,1.5
EOF

# Settings: a gear with eight teeth around a ring.
{
  printf 'push graphic-context\n  stroke none fill white\n'
  printf '  circle 16.5,16.5 16.5,7.5\n'
  for a in 0 45 90 135 180 225 270 315; do
    printf '  push graphic-context translate 16.5,16.5 rotate %s ' "$a"
    printf 'roundrectangle -2.5,-13.5 2.5,-8 1,1 pop graphic-context\n'
  done
  printf '  fill black circle 16.5,16.5 16.5,11\npop graphic-context\n'
} | icon png_setting

# Sponsor: a heart.
icon png_praise <<'EOF'
path "M 16.5,27.5 C 10,22 4.5,18 4.5,12 C 4.5,8 7.5,5.5 10.5,5.5 C 13,5.5 15,7 16.5,9.5 C 18,7 20,5.5 22.5,5.5 C 25.5,5.5 28.5,8 28.5,12 C 28.5,18 23,22 16.5,27.5 Z"
EOF

# Help: a question mark in a circle.
icon png_help <<'EOF'
circle 16.5,16.5 16.5,4.5
path "M 12.5,13 A 4,4 0 1 1 18.5,16.5 C 17,17.3 16.5,18 16.5,19.5"
push graphic-context
  stroke none fill white
  circle 16.5,23.5 16.5,21.7
pop graphic-context
EOF

# Update check: two arrows chasing each other round a circle.
icon png_updata <<'EOF'
path "M 7.57,13.25 A 9.5,9.5 0 0 1 23.22,9.78"
path "M 25.43,19.75 A 9.5,9.5 0 0 1 9.78,23.22"
push graphic-context
  stroke white stroke-width 1 fill white
  polygon 26.40,6.60 27.11,13.67 20.04,12.96
  polygon 6.60,26.40 5.89,19.33 12.96,20.04
pop graphic-context
EOF

# Collapse the right pane: a double chevron pointing left.
icon png_left <<'EOF'
path "M 16,7.5 L 7,16.5 L 16,25.5"
path "M 26,7.5 L 17,16.5 L 26,25.5"
EOF

# Window icon: a blue rounded square with a white scan frame and three text lines, drawn at
# 8x in a 64-unit space and wrapped into a one-entry ICO.
convert -size 512x512 xc:none -draw "affine 8,0,0,8,-0.5,-0.5
  stroke none fill '#1f6fd1' roundrectangle 2,2 62,62 12,12
  fill none stroke white stroke-width 5 stroke-linecap round stroke-linejoin round
  path 'M 13,23 V 13 H 23' path 'M 41,13 H 51 V 23'
  path 'M 51,41 V 51 H 41' path 'M 23,51 H 13 V 41'
  stroke-width 4.5 line 22,24.5 42,24.5 line 22,32 42,32 line 22,39.5 34,39.5" \
  -filter Box -resize 64x64 "$work/vadivoze.png"
png32 "$work/vadivoze.png" "$work/vadivoze32.png"
python3 "$here/make_ico.py" "$work/vadivoze32.png" vadivoze.ico

# Sponsor window picture: a warm card with a heart and the thanks.
convert -size 400x400 gradient:'#fff6e0'-'#f3d9a4' \
  \( -size 1600x1600 xc:none -draw "affine 4,0,0,4,0,0 stroke none fill '#d9534f'
     path 'M 200,175 C 160,145 128,122 128,92 C 128,70 145,56 163,56 C 180,56 192,66 200,80
           C 208,66 220,56 237,56 C 255,56 272,70 272,92 C 272,122 240,145 200,175 Z'" \
     -filter Box -resize 400x400 \) -compose Over -composite \
  -font "$cjk_bold" -fill '#6b3f12' -gravity center \
  -pointsize 44 -annotate +0+45 '感谢支持' \
  -pointsize 22 -annotate +0+105 'KestruneOCR 识别工具' \
  -alpha off -type TrueColor -colorspace sRGB -interlace none -quality 92 \
  -strip thinkpic.jpg

# The toolbar as the README shows it: the thirteen left-hand buttons in their order, a gap, then
# the three buttons of the wide layout (collapse, export translation, copy translation).
cells=()
for name in png_import png_ocr png_screenshot png_finishing png_translation png_clear png_copy \
  png_paste png_export png_setting png_praise png_help png_updata; do
  cells+=("$name.png")
done
convert "${cells[@]}" -size 32x32 xc:none png_left.png png_export.png png_copy.png \
  -background none -gravity center -extent 40x40 +append \
  -background '#f0f0f0' -alpha remove -alpha off -depth 8 -strip PNG24:../docs/toolbar.png
