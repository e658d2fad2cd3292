#!/usr/bin/env bash
# Makes the pictures the JPEG benchmark decodes: one 4096 x 4096 picture (ImageMagick's plasma
# fractal from a fixed seed, which codes to about the bits per pixel of a photograph), coded by cjpeg
# as baseline 4:2:0 and as progressive 4:2:0, both at quality 90.
# Usage: bench/make_jpeg_images.sh OUTPUT_DIRECTORY
set -euo pipefail
out=${1:?usage: make_jpeg_images.sh OUTPUT_DIRECTORY}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 4096x4096 -seed 7 plasma:fractal -depth 8 "ppm:$work/picture.ppm"
cjpeg -quality 90 -sample 2x2 "$work/picture.ppm" > "$out/baseline_420_4096.jpg"
cjpeg -quality 90 -sample 2x2 -progressive "$work/picture.ppm" > "$out/progressive_420_4096.jpg"
