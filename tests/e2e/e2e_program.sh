#!/usr/bin/env bash
# Starts the real program with "RTS" as its keying line, watches its start-up calibration and a
# typed letter on /dev/ttyS0, leaves it with File > Exit and reads back its files.
# Usage: e2e_program.sh VUZaz line_probe      Exit 77: skipped (no Xvfb, xdotool or UART).
set -u
vuzaz=$1
probe=$2
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- line log (last 5)"; tail -n 5 "$work/lines.log"; exit 1; }

cp "$vuzaz" "$work/VUZaz"
printf 'one\r\none\r\nRTS\r\n' >"$work/TYLOcwport.cfg"

"$probe" /dev/ttyS0 >"$work/lines.log" &
pids+=($!)
sleep 0.3
kill -0 "${pids[0]}" 2>/dev/null || { echo "SKIP: /dev/ttyS0 cannot be read"; exit 77; }

display=":$((200 + RANDOM % 500))"
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
unset QT_QPA_PLATFORM
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

(cd "$work" && exec ./VUZaz >"$work/app.log" 2>&1) &
app=$!
pids+=($app)

# RTS changes (and DTR changes) seen in the line log so far.
changes() {
  awk -v col="$1" 'NR > 1 && $col != prev { n++ } { prev = $col } END { print n + 0 }' "$work/lines.log"
}

# Start-up: the calibration keys "PARIS PARIS PARIS PARIS PARIS " twice, then the window shows.
timeout 300 xdotool search --sync --onlyvisible --name '^vuzAZ$' >/dev/null ||
  fail "the operator window did not appear"
sleep 0.5
rts=$(changes 3)
dtr=$(changes 2)
echo "start-up: $rts RTS changes, $dtr DTR changes"
# Each PARIS keys 14 elements: 28 changes a word, 140 a test run, 280 for both runs.
[ "$rts" -ge 270 ] || fail "expected about 280 RTS changes from the calibration, saw $rts"
[ "$dtr" -eq 0 ] || fail "DTR changed $dtr times with RTS as keying line"
tail -n 1 "$work/lines.log" | grep -q ' 1 1$' || fail "lines not at rest (DTR and RTS set) after start-up"

# A letter typed into the keyboard line: "E" is one key-down, then key-up.
xdotool mousemove 267 188 click 1
sleep 0.3
xdotool type --delay 100 e
sleep 1.5
after=$(changes 3)
[ "$after" -eq $((rts + 2)) ] || fail "typing E: expected 2 more RTS changes, saw $((after - rts))"

# File > Exit.
xdotool mousemove 187 133 click 1
sleep 0.7
xdotool mousemove 200 155 click 1
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end after File > Exit"

[ "$(od -An -c "$work/TYLOcwport.cfg" | tr -s ' ')" = " o n e \r \n o n e \r \n R T S \r \n" ] ||
  fail "port choice file: $(od -c "$work/TYLOcwport.cfg")"
grep -q '^\[ComPort1\]' "$work/dadUzada.ini" || fail "no serial settings file written"
echo "PASS: start-up calibration, typed letter and Exit on the real line"
