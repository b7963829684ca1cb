#!/bin/sh
# Renders the 48x48 icon from the scalable one (run after changing vuzaz.svg; needs rsvg-convert
# from librsvg2-bin). The install test checks that the committed picture matches the drawing.
set -eu
cd "$(dirname "$0")"
rsvg-convert --width 48 --height 48 vuzaz.svg --output vuzaz-48.png
