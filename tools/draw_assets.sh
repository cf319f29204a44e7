#!/usr/bin/env bash
# Draws the pictures under assets/ with ImageMagick. The files it writes are the editable
# originals; run it again only to redraw them.
set -euo pipefail
cd "$(dirname "$0")/../assets"
font=$(fc-match -f '%{file}' 'Noto Sans CJK SC:style=Bold')

glyph() {  # name text
  convert -size 32x32 xc:none -font "$font" -pointsize 22 -fill '#2b2b2b' -gravity center \
    -annotate +0+0 "$2" -define png:color-type=6 -define png:bit-depth=8 "PNG32:$1.png"
}
glyph png_import '入'
glyph png_ocr '识'
glyph png_screenshot '截'
glyph png_finishing '整'
glyph png_translation '译'
glyph png_clear '清'
glyph png_export '出'
glyph png_copy '复'
glyph png_paste '贴'
glyph png_setting '设'
glyph png_praise '赞'
glyph png_help '？'
glyph png_updata '新'
glyph png_left '收'

convert -size 64x64 xc:none -fill '#1f6fd1' -draw 'roundrectangle 2,2 61,61 12,12' \
  -font "$font" -pointsize 40 -fill white -gravity center -annotate +0+0 '文' \
  -define png:color-type=6 PNG32:/tmp/vadivoze.png
python3 ../tools/make_ico.py /tmp/vadivoze.png vadivoze.ico

convert -size 400x400 gradient:'#fff6e0'-'#f3d9a4' -font "$font" -fill '#6b3f12' \
  -gravity center -pointsize 44 -annotate +0-40 '感谢支持' -pointsize 22 \
  -annotate +0+30 'KestruneOCR 识别工具' -type TrueColor -interlace none -quality 90 \
  -colorspace sRGB thinkpic.jpg
