# Sourced by the end-to-end scripts: the built program in a temporary folder ($work) under an X
# server of its own, its DTR and RTS lines and the port's HUPCL flag watched on the first UART
# (/dev/ttyS0) by a separate process that writes "$work/lines.log" ("<seconds> <DTR> <RTS>
# <HUPCL>" at each change) and the wall-clock time of its second 0 to "$work/lines.start".
#
#   e2e_begin NAME VUZaz line_probe
#
# Exits 77 (skipped) where Xvfb, xdotool or a readable UART is missing. NAME labels failures.

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

crlf() { printf '%s\r\n' "$@"; }

# A UDP port on which nothing listens now, for the program's network keying.
free_udp_port() {
  local port=$((20000 + RANDOM % 30000))
  while ss -H -lun 2>/dev/null | grep -q ":$port "; do port=$((20000 + RANDOM % 30000)); done
  echo "$port"
}

e2e_begin() {
  e2e_name=$1
  local vuzaz=$2 probe=$3 tool
  for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  work=$(mktemp -d)
  pids=()
  trap e2e_cleanup EXIT
  cp "$vuzaz" "$work/VUZaz"

  # The watcher holds the device open from before the start until after the end. HUPCL is set
  # first, as a freshly booted machine has it, so that clearing it is the program's doing. The
  # watcher samples every millisecond; the program busy-waits at raised priority in a session of
  # its own, so on a busy machine the watcher runs real-time where it may, lest it miss an element.
  stty -F /dev/ttyS0 hupcl 2>/dev/null
  local rt=()
  chrt -f 20 true 2>/dev/null && rt=(chrt -f 20)
  "${rt[@]}" "$probe" /dev/ttyS0 >"$work/lines.log" 2>"$work/lines.start" &
  pids+=($!)
  sleep 0.3
  kill -0 "${pids[0]}" 2>/dev/null || { echo "SKIP: /dev/ttyS0 cannot be read"; exit 77; }
  [ "$(head -n 1 "$work/lines.log" | cut -d' ' -f4)" = 1 ] ||
    { echo "SKIP: HUPCL cannot be set"; exit 77; }

  start_xvfb || { echo "FAIL ($e2e_name): no X server"; exit 1; }
}

e2e_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}

fail() {
  echo "FAIL ($e2e_name): $*"
  echo "--- line log (time DTR RTS HUPCL), first 6 and last 8"
  head -n 6 "$work/lines.log"
  echo "..."
  tail -n 8 "$work/lines.log"
  echo "--- program output"
  tail -n 20 "$work/app.log" 2>/dev/null
  xvfb_report
  exit 1
}

# Number of changes of column COL (2 DTR, 3 RTS, 4 HUPCL) in the line log, from line FROM on.
changes() {
  awk -v col="$1" -v from="${2:-1}" \
    'NR >= from && seen && $col != prev { n++ } NR >= from { prev = $col; seen = 1 } END { print n + 0 }' \
    "$work/lines.log"
}
lines_now() { wc -l <"$work/lines.log"; }
last_state() { tail -n 1 "$work/lines.log" | cut -d' ' -f2-; } # "DTR RTS HUPCL"

# Starts the program in $work; $app is its process (the stand-in of its own session).
start_program() {
  (cd "$work" && exec ./VUZaz >"$work/app.log" 2>&1) &
  app=$!
  pids+=($app)
}

# Waits for the operator window (shown after the start-up calibration) and notes where its
# client area lies: below the menu bar, whose height is the window's height less 260.
wait_operator_window() {
  win=$(timeout 300 xdotool search --sync --onlyvisible --name '^vuzAZ$' | head -n 1)
  [ -n "$win" ] || fail "the operator window did not appear"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$win")"
  win_x=$X win_y=$Y
  menu_h=$((HEIGHT - 260))
}
click_client() { xdotool mousemove $((win_x + $1)) $((win_y + menu_h + $2)) click 1; sleep 0.3; }

# File > Exit from the keyboard, as an operator without a mouse runs it: the operator window
# ($win) takes the keyboard, F10 opens the menu bar at "File", Down reaches "Exit", Return runs
# it (under Xvfb a click does not open a Qt menu). Fails unless the program ($app) has ended
# within ten seconds; then waits a second, while the watcher goes on, since the lines must stay
# where the program left them.
file_exit() {
  xdotool windowfocus --sync "$win"
  sleep 0.3
  xdotool key F10
  sleep 0.5
  xdotool key Down Return
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "the program did not end after File > Exit"
  sleep 1
}
