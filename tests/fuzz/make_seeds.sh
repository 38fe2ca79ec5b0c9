#!/usr/bin/env bash
# Writes the fuzz targets' seed corpora (seeds/<target>/) and the inputs of
# past findings (regressions/<target>/): a few small files of every layout
# each target reads, byte by byte. Run it again after changing it; the files
# are committed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
command -v convert >/dev/null || { echo "make_seeds.sh: needs ImageMagick's convert" >&2; exit 1; }

# Little-endian fields as raw bytes.
u8() { printf "\\x$(printf %02x "$1")"; }
le16() { u8 $(($1 & 255)); u8 $((($1 >> 8) & 255)); }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
# n bytes of a pattern.
bytes() { local n=$1 i; for ((i = 0; i < n; i++)); do u8 $(((i * 37 + 11) & 255)); done; }
# n bytes of one value.
repeat() { local n=$1 i; for ((i = 0; i < n; i++)); do u8 "$2"; done; }

# A BMP: width height bits palette-entries pixel-bytes.
bmp() {
  local w=$1 h=$2 bits=$3 entries=$4 data=$5
  local offset=$((54 + 4 * entries))
  printf 'BM'; le32 $((offset + data)); le32 0; le32 $offset
  le32 40; le32 "$w"; le32 "$h"; le16 1; le16 "$bits"; le32 0; le32 "$data"; le32 2835; le32 2835
  le32 "$entries"; le32 0
  local i; for ((i = 0; i < entries; i++)); do u8 $((i * 255 / (entries > 1 ? entries - 1 : 1))); u8 $((i * 255 / (entries > 1 ? entries - 1 : 1))); u8 $((i * 255 / (entries > 1 ? entries - 1 : 1))); u8 0; done
  bytes "$data"
}

# A TIFF directory entry: tag type value (count 1).
entry() { le16 "$1"; le16 "$2"; le32 1; if [ "$2" -eq 3 ]; then le16 "$3"; le16 0; else le32 "$3"; fi; }
# An uncompressed 8-bit TIFF: width height samples photometric, one strip
# after the directory; "tiled" as a fifth word gives 16 x 16 tiles instead.
tiff() {
  local w=$1 h=$2 spp=$3 photometric=$4 layout=${5:-strips}
  local entries=9 data=$(($1 * $2 * $3))
  [ "$layout" = tiled ] && { entries=11; data=$((256 * spp * ((w + 15) / 16) * ((h + 15) / 16))); }
  local offset=$((8 + 2 + 12 * entries + 4))
  printf 'II'; le16 42; le32 8; le16 $entries
  entry 256 4 "$w"; entry 257 4 "$h"; entry 258 3 8; entry 259 3 1; entry 262 3 "$photometric"
  if [ "$layout" = tiled ]; then
    entry 277 3 "$spp"; entry 284 3 1; entry 322 3 16; entry 323 3 16; entry 324 4 $offset; entry 325 4 $data
  else
    entry 273 4 $offset; entry 277 3 "$spp"; entry 278 4 "$h"; entry 279 4 $data
  fi
  le32 0
  bytes $data
}


# A little-endian DPX of 10-bit filled samples: width height descriptor
# (6 grey, 50 RGB), the data after the two 1408 header bytes.
repeat_zero() { repeat "$1" 0; }
dpx() {
  printf 'XPDS'; le32 1408; repeat_zero 762
  le16 1; le32 "$1"; le32 "$2"; repeat_zero 20; u8 "$3"; repeat_zero 2; u8 10; le16 1; repeat_zero 602
  bytes $(($1 * $2 * 4))
}

# Bitmap entry point input: entry value shape width height stride-extra pixels.
bitmap_input() {
  u8 "$1"; le32 "$2"; u8 "$3"; u8 "$4"; u8 "$5"; u8 "$6"; bytes "$7"
}
# Super resolution input: frames shape width height stride dest-stride pixels.
sr_input() {
  u8 "$1"; u8 "$2"; u8 "$3"; u8 "$4"; u8 "$5"; u8 "$6"; bytes "$7"
}

rm -rf seeds regressions
mkdir -p seeds/readers seeds/bitmap_entry_points seeds/super_resolution \
         regressions/readers regressions/bitmap_entry_points regressions/super_resolution

r=seeds/readers
bmp 3 2 24 0 24 >$r/rgb24.bmp
bmp 5 3 8 4 24 >$r/grey8.bmp
bmp 9 2 1 2 8 >$r/bits1.bmp
bmp 7 2 4 16 8 >$r/palette4.bmp
bmp 4 -3 24 0 48 >$r/topdown.bmp
printf 'P1\n3 2\n0 1 0\n1 0 1\n' >$r/p1.pbm
printf 'P2\n# comment\n3 2\n255\n0 128 255\n1 2 3\n' >$r/p2.pgm
printf 'P3\n2 1\n15\n1 2 3 15 14 13\n' >$r/p3.ppm
{ printf 'P4\n9 2\n'; bytes 4; } >$r/p4.pbm
{ printf 'P5\n4 3\n255\n'; bytes 12; } >$r/p5.pgm
{ printf 'P5\n2 2\n65535\n'; bytes 8; } >$r/p5-16.pgm
{ printf 'P6\n3 2\n255\n'; bytes 18; } >$r/p6.ppm
{ printf 'P7\n2 2\n255\n'; bytes 16; } >$r/p7.pnm
tiff 4 3 1 1 >$r/grey.tif
tiff 3 2 3 2 >$r/rgb.tif
tiff 2 2 4 5 >$r/cmyk.tif
dpx 3 2 50 >$r/rgb.dpx
dpx 6 2 6 >$r/grey.dpx

b=seeds/bitmap_entry_points
for entry in $(seq 0 19); do
  bitmap_input "$entry" 0 2 8 6 0 192 >$b/entry$entry-32bit
  bitmap_input "$entry" 1 1 7 5 1 110 >$b/entry$entry-24bit-topdown
done
bitmap_input 18 1 2 6 4 0 96 >$b/rotate90
bitmap_input 0 0 255 8 8 3 300 >$b/any-header

s=seeds/super_resolution
sr_input 4 0 6 7 0 0 1500 >$s/three-frames-24bit
sr_input 6 17 5 6 0 0 1500 >$s/five-frames-doubled-32bit
sr_input 2 0 6 6 1 1 600 >$s/two-frames
# The last two bytes make one allocation fail: the 4th, and the 261st.
{ sr_input 4 0 6 7 0 0 1500; u8 3; u8 0xF0; } >$s/three-frames-failing-allocation-3
{ sr_input 4 0 6 7 0 0 1500; u8 5; u8 0xF4; } >$s/three-frames-failing-allocation-261

# The file tools' inputs: their arguments' bytes, then a file.
# specks side: a flat grey side x side PGM with a bright speck every 37 pixels.
specks() {
  local n=$1 i
  printf 'P5\n%d %d\n255\n' "$n" "$n"
  for ((i = 0; i < n * n; i++)); do if ((i % 37 == 18)); then u8 230; else u8 100; fi; done
}
# Tiny JPEG and PNG pictures come from ImageMagick.
picture() { convert -size "$1" gradient:red-blue -depth 8 -strip -define png:exclude-chunks=date,time "$2"; }
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
specks 24 >$t/specks.pgm
{ printf 'P6\n12 10\n255\n'; bytes 360; } >$t/colour.ppm
{ printf 'P5\n9 7\n65535\n'; bytes 126; } >$t/grey16.pgm
picture 12x8 $t/small.jpg
picture 10x6 $t/small.png
cp $r/rgb.tif $r/grey.tif $r/rgb24.bmp $r/grey8.bmp $t/

d=seeds/dust_remove
mkdir -p $d
# name mode window contrast difference volume, then the file.
{ u8 4; u8 2; u8 6; u8 16; u8 32; u8 0; cat $t/specks.pgm; } >$d/dusty-median-5
{ u8 4; u8 1; u8 10; u8 16; u8 32; u8 200; cat $t/specks.pgm; } >$d/dusty-marks-9
{ u8 4; u8 3; u8 4; u8 8; u8 16; u8 0; cat $t/specks.pgm; } >$d/dusty-context-3
{ u8 4; u8 5; u8 6; u8 8; u8 16; u8 0; cat $t/colour.ppm; } >$d/colour-directional-5
{ u8 0; u8 6; u8 4; u8 16; u8 16; u8 0; cat $t/rgb.tif; } >$d/tiff-nothing
{ u8 2; u8 2; u8 4; u8 16; u8 16; u8 0; cat $t/small.jpg; } >$d/jpeg-median
{ u8 5; u8 2; u8 4; u8 16; u8 16; u8 0; cat $t/grey8.bmp; } >$d/bmp-median

n=seeds/noise_reduction
mkdir -p $n
# switch write-failure named, then the file.
cp $r/rgb.dpx $t/
for f in specks.pgm colour.ppm grey16.pgm small.jpg rgb.tif grey.tif rgb24.bmp rgb.dpx; do
  { u8 1; u8 0; u8 0; cat $t/$f; } >$n/medium-$f
done
{ u8 2; u8 0x83; u8 1; cat $t/colour.ppm; } >$n/high-failing-row-3
{ u8 0; u8 0; u8 1; cat $t/specks.pgm; } >$n/low-named

p=seeds/noise_pipeline
mkdir -p $p
# switch shape sides width height failure value, then pixels.
{ u8 1; u8 1; u8 0; u8 23; u8 17; u8 0; u8 0; bytes 1200; } >$p/rgb8
{ u8 0; u8 6; u8 0; u8 15; u8 20; u8 0; u8 0; bytes 700; } >$p/grey16
{ u8 2; u8 0; u8 0x20; u8 12; u8 12; u8 0; u8 77; } >$p/constant-grey8
{ u8 1; u8 9; u8 0x20; u8 9; u8 11; u8 0; u8 200; } >$p/constant-rgb16
{ u8 1; u8 0; u8 1; u8 0; u8 3; u8 10; u8 0; u8 0; bytes 800; } >$p/wide-strip
{ u8 1; u8 3; u8 0; u8 20; u8 20; u8 228; u8 0; bytes 1300; } >$p/failing-read
{ u8 1; u8 4; u8 0; u8 5; u8 5; u8 0; u8 0; bytes 50; } >$p/two-samples

w=seeds/writer_round_trips
mkdir -p $w
# writer shape width height xres [yres], then pixels.
for writer in 0 1 2 3 4 5 6; do
  { u8 $writer; u8 0x11; u8 7; u8 5; u8 72; bytes 120; } >$w/writer$writer-rgb8
  { u8 $writer; u8 0x18; u8 6; u8 4; u8 150; bytes 60; } >$w/writer$writer-grey16
  { u8 $writer; u8 0x06; u8 3; u8 3; u8 100; u8 50; bytes 40; } >$w/writer$writer-cmyk8
done

e=seeds/image_export
mkdir -p $e
# operation name destination-name angle flips matrix(6) quality, then the file.
matrix_quarter() { u8 0; u8 32; u8 224; u8 0; u8 0; u8 0; } # 90 degrees, 2.0 / 32 steps
for f in small.jpg small.png rgb.tif rgb24.bmp; do
  case $f in *.jpg) name=0 ;; *.png) name=2 ;; *.tif) name=3 ;; *) name=4 ;; esac
  for op in 0 1 2 3 4 5; do
    { u8 $op; u8 $name; u8 $name; u8 0; u8 0; matrix_quarter; u8 200; cat $t/$f; } >$e/op$op-$f
  done
done
{ u8 1; u8 0; u8 0; u8 7; u8 0; matrix_quarter; u8 128; cat $t/small.jpg; } >$e/free-angle-jpg
{ u8 3; u8 2; u8 2; u8 2; u8 3; matrix_quarter; u8 128; cat $t/small.png; } >$e/flips-png

b=seeds/redeye_buffers
mkdir -p $b
# rgba width height first-col first-row last-col last-row feather, then mask and pixels.
{ u8 0; u8 16; u8 12; u8 4; u8 3; u8 11; u8 9; u8 0; bytes 900; } >$b/rgb-estimated-feather
{ u8 1; u8 16; u8 12; u8 2; u8 2; u8 13; u8 9; u8 3; bytes 1100; } >$b/rgba-feather-3
{ u8 0; u8 8; u8 8; u8 0; u8 0; u8 7; u8 7; u8 9; bytes 300; } >$b/feather-too-large
{ u8 0; u8 8; u8 8; u8 5; u8 0; u8 9; u8 7; u8 0; bytes 300; } >$b/rectangle-outside

c=seeds/redeye_image_copies
mkdir -p $c
# writer operation rectangle(4), then the file.
for f in rgb.tif grey.tif rgb24.bmp grey8.bmp small.jpg specks.pgm colour.ppm; do
  for op in 0 1 2 3 4 5; do { u8 $((op % 4)); u8 $op; u8 1; u8 1; u8 5; u8 4; cat $t/$f; } >$c/op$op-$f; done
done
cp $r/cmyk.tif $r/p4.pbm $r/p7.pnm $t/
for f in cmyk.tif p4.pbm p7.pnm; do { u8 3; u8 0; u8 0; u8 0; u8 0; u8 0; cat $t/$f; } >$c/tiff-$f; done

# The red-eye tools' input: a crop of the portrait with red pupils painted
# in, at full size (pupils 7 pixels across) and at half size (4 across), in
# each layout the readers take.
portrait=../../data/photos/grace_hopper.jpg
convert $portrait -crop 240x144+142+118 +repage -fill '#e1282d' -draw 'circle 79.5,72 83,72' \
  -draw 'circle 161.5,69.5 165,69.5' -strip -quality 90 $t/eyes.jpg
convert $portrait -resize 50% -crop 120x72+71+59 +repage -fill '#e1282d' -draw 'circle 39.75,36 41.75,36' \
  -draw 'circle 80.75,34.75 82.75,34.75' -strip $t/eyes.ppm
convert $t/eyes.ppm -compress lzw $t/eyes.tif
convert $t/eyes.ppm BMP3:$t/eyes.bmp
convert $t/eyes.ppm -colorspace gray -depth 8 $t/eyes-grey.pgm
convert $t/eyes.ppm -colorspace CMYK -compress lzw $t/eyes-cmyk.tif
# Skin with two red pupils 9 pixels across, which the manual tool corrects
# (at most 3.5 % of each side), and one 13 across, which it refuses.
skin() {
  convert -size 400x300 'xc:rgb(200,150,120)' -fill 'rgb(160,28,32)' -draw "circle 150,150 $1,150" \
    -draw "circle 230,150 $2,150" -fill 'rgb(215,38,43)' -draw 'circle 150,150 152.5,150' \
    -draw 'circle 230,150 232.5,150' -fill 'rgb(240,232,230)' -draw 'point 149,149' -draw 'point 229,149' \
    -strip -quality 95 "$3"
}
skin 154 234 $t/skin.jpg
skin 156.5 234 $t/skin-large-pupil.jpg
convert $t/skin.jpg -compress lzw $t/skin.tif
# The byte that clicks coordinate $1 on a side of $2 pixels.
click() { echo $(((($1 + 4) * 240 + $2 + 7) / ($2 + 8))); }
m=seeds/redeye_removal
mkdir -p $m
# tool-and-input-name output-name click-x click-y x-word y-word, then the file.
tool_seed() { u8 "$1"; u8 "$2"; u8 "$3"; u8 "$4"; le32 "$5"; le32 0; cat "$6"; }
tool_seed 0 0 0 0 0 $t/eyes.jpg >$m/automatic-eyes.jpg
tool_seed 1 2 "$(click 79 240)" "$(click 72 144)" 0 $t/eyes.jpg >$m/manual-pupil-eyes.jpg
for f in eyes.ppm eyes.tif eyes.bmp eyes-grey.pgm eyes-cmyk.tif; do
  tool_seed 0 1 0 0 0 $t/$f >$m/automatic-$f
  tool_seed 1 0 "$(click 40 120)" "$(click 36 72)" 0 $t/$f >$m/manual-pupil-$f
done
for f in skin.jpg skin.tif; do
  tool_seed 0 0 0 0 0 $t/$f >$m/automatic-$f
  tool_seed 1 0 "$(click 150 400)" "$(click 150 300)" 0 $t/$f >$m/manual-pupil-$f
done
tool_seed 1 4 "$(click 150 400)" "$(click 150 300)" 0 $t/skin-large-pupil.jpg >$m/manual-pupil-too-large.jpg
tool_seed 1 3 255 "$(click 36 72)" 2147483648 $t/eyes.ppm >$m/manual-far-left-eyes.ppm
tool_seed 1 0 "$(click 120 120)" "$(click 36 72)" 0 $t/eyes.ppm >$m/manual-past-the-right-eyes.ppm
tool_seed 0 5 0 0 0 $t/eyes.ppm >$m/automatic-unwritable-eyes.ppm
tool_seed 12 0 0 0 0 $t/eyes.ppm >$m/automatic-no-input-name
tool_seed 0 0 0 0 0 $r/p1.pbm >$m/automatic-p1.pbm

# Past findings, each of which once broke a contract or a sanitizer.
g=regressions/readers
bmp 715000000 1 1 2 8 >$g/bmp-claims-715000000-pixels.bmp
printf 'P5 2147483647 1 255\n0123456789abcdef' >$g/pgm-claims-2147483647-pixels.pgm
tiff 40 40 1 1 tiled >$g/tiled.tif
# Deflated rows of 32771 RGB pixels with 65529 extra samples: 2 GiB a row.
{ printf 'II'; le16 42; le32 8; le16 9
  entry 256 4 32771; entry 257 4 2; entry 258 3 8; entry 259 3 8; entry 262 3 2
  entry 273 4 200; entry 277 3 65532; entry 278 4 2; entry 279 4 100; le32 0; } >$g/tiff-rows-of-2-gib.tif
mkdir -p regressions/image_export
{ u8 0; u8 3; u8 3; u8 0; u8 0; repeat 6 0; u8 128; cat $g/tiff-rows-of-2-gib.tif; } \
  >regressions/image_export/tiff-rows-of-2-gib
g=regressions/bitmap_entry_points
bitmap_input 18 2 2 4 4 0 64 >$g/rotate270-32bit-4x4
bitmap_input 18 3 2 8 8 0 256 >$g/rotate-90-32bit-8x8
bitmap_input 19 8 2 4 4 0 64 >$g/rotateflip-8
g=regressions/super_resolution
# Three nearly flat frames whose window sums give two equal eigenvalues.
{ sr_input 4 0 6 7 0 0 0; u8 11; repeat 106 225; u8 6; u8 17; u8 48; u8 85; } >$g/equal-eigenvalues
# Five 32-bit frames whose header says 31 bits: 3 bytes a pixel, accepted.
{ u8 6; repeat 5 31; repeat 3 0; u8 47; u8 31; u8 40; u8 7; repeat 6 0; } >$g/depth-of-31-bits
g=regressions/redeye_buffers
mkdir -p $g
# A black pupil: its saturation divides zero by zero.
{ u8 0; u8 8; u8 8; u8 0; u8 0; u8 7; u8 7; u8 0; repeat 64 255; repeat 192 0; } >$g/black-pupil
g=regressions/redeye_removal
mkdir -p $g
# The automatic tool given an empty input name.
{ u8 10; u8 0; u8 0; u8 219; u8 49; u8 10; u8 219; u8 207; u8 244; } >$g/empty-input-name
