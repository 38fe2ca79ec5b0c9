#!/usr/bin/env bash
# Renders a scan-like A4 page at 300 dots per inch (2480 x 3508 pixels) for
# the document benchmarks: a heading, paragraphs of text in two sizes and a
# photo, on slightly grey paper.
#   make_document_page.sh <output.png> <photo>
# Needs ImageMagick's convert at /usr/bin/convert; without it the callers
# make a page of their own.
set -euo pipefail
out=$1
photo=$2
convert=/usr/bin/convert
[ -x "$convert" ] || { echo "make_document_page.sh: no $convert" >&2; exit 1; }

heading="Field notes on the harbour survey"
body="The survey boat left the inner basin shortly after six, when the tide had turned and the water \
over the sand bar was deep enough for the echo sounder to read cleanly. Three transects were run \
along the old breakwater, each about four hundred metres long, with a fix taken every thirty \
seconds. The readings agree with last year's chart to within a few centimetres along most of the \
line, but the northern end shows a shallow ridge that was not there before. Silt carried down by \
the spring floods is the likely cause; a grab sample taken near the buoy was fine and dark grey.

In the afternoon the team measured the current at the harbour mouth. Drift cards released at the \
end of the pier moved east at roughly half a metre per second and turned south once they passed \
the lighthouse. Two cards were recovered on the beach near the boat sheds the next morning. The \
flow pattern supports the plan to move the mooring field further west, where the water is calmer \
and the bottom holds an anchor well.

Equipment notes: the spare battery for the sounder lasted the whole day; the handheld radio needs \
a new antenna; the tide gauge on the quay was cleaned and read against the survey staff at noon. \
Next visit: repeat the northern transect after the autumn storms and compare the ridge profile."
caption="Figure 1. The inner basin seen from the quay at low water."

"$convert" -size 2480x3508 xc:'#f4f2ee' -density 300 \
  \( -size 2000x -background none -fill '#1a1a1a' -font Helvetica-Bold -pointsize 20 caption:"$heading" \) \
  -geometry +240+260 -composite \
  \( -size 2000x -background none -fill '#202020' -font Times-Roman -pointsize 11 caption:"$body" \) \
  -geometry +240+480 -composite \
  \( "$photo" -resize 1500x \) -geometry +490+2140 -composite \
  \( -size 2000x -background none -fill '#303030' -font Times-Italic -pointsize 9 caption:"$caption" \) \
  -geometry +490+3180 -composite \
  -attenuate 0.3 +noise Gaussian \
  -type TrueColor -depth 8 "PNG24:$out"
