#!/usr/bin/env bash
# Writes the fuzz targets' seed corpora (seeds/<target>/) and the inputs of
# past findings (regressions/<target>/): a few small files of every layout
# each target reads, byte by byte. Run it again after changing it; the files
# are committed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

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

# Past findings, each of which once broke a contract or a sanitizer.
g=regressions/readers
bmp 715000000 1 1 2 8 >$g/bmp-claims-715000000-pixels.bmp
printf 'P5 2147483647 1 255\n0123456789abcdef' >$g/pgm-claims-2147483647-pixels.pgm
tiff 40 40 1 1 tiled >$g/tiled.tif
g=regressions/bitmap_entry_points
bitmap_input 18 2 2 4 4 0 64 >$g/rotate270-32bit-4x4
bitmap_input 18 3 2 8 8 0 256 >$g/rotate-90-32bit-8x8
bitmap_input 19 8 2 4 4 0 64 >$g/rotateflip-8
g=regressions/super_resolution
# Three nearly flat frames whose window sums give two equal eigenvalues.
{ sr_input 4 0 6 7 0 0 0; u8 11; repeat 106 225; u8 6; u8 17; u8 48; u8 85; } >$g/equal-eigenvalues
