#!/usr/bin/env bash
# Takes the README's pictures of both windows from the real program under Xvfb.
# Needs: xvfb, xdotool, imagemagick (import). Usage: doc/screenshots.sh [build/app/VUZaz]
# The program calibrates at start: it keys its stored line (RTS here) for about a minute.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
vuzaz=$(realpath "${1:-$here/../build/app/VUZaz}")
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"' EXIT
crlf() { printf '%s\r\n' "$@"; }

cp "$vuzaz" "$work/VUZaz"
crlf one one RTS >"$work/TYLOcwport.cfg"
crlf "CQ CQ DE QZ5XUV K" "RIG TS2000 100W" "NAME ORLAN QTH DALLAS" "TU 73" "QRZ?" "AGN" \
  CQ Rig Name 73 QRZ AGN QZ5XUV 20 400 >"$work/TYLOcw.cfg"

source "$here/../tests/e2e/xvfb.sh"
start_xvfb

(cd "$work" && exec ./VUZaz >/dev/null 2>&1) &
pids+=($!)
win=$(timeout 300 xdotool search --sync --onlyvisible --name '^vuzAZ$' | head -n 1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 200)) $((Y + HEIGHT - 260 + 40)) click 1
xdotool type --delay 80 "cq test"
sleep 10 # each letter is keyed before the next is shown
import -window "$win" "$here/operator-window.png"

xdotool key ctrl+m
mem=$(timeout 10 xdotool search --sync --onlyvisible --name '^Keyer Management$' | head -n 1)
xdotool windowmove "$mem" 100 80
sleep 1
import -window "$mem" "$here/memory-window.png"
echo "wrote $here/operator-window.png and $here/memory-window.png"
