# Sourced by the end-to-end scripts: the built program in a temporary folder ($work) under an X
# server of its own, its DTR and RTS lines and the port's HUPCL flag watched on the first UART
# (/dev/ttyS0) by a separate process that writes "$work/lines.log" ("<seconds> <DTR> <RTS>
# <HUPCL>" at each change) and the wall-clock time of its second 0 to "$work/lines.start".
#
#   e2e_begin NAME VUZaz line_probe
#
# Exits 77 (skipped) where Xvfb, xdotool or a readable UART is missing. NAME labels failures.
#
# Nothing here waits a guessed time: every wait is for a condition (a line level, a number of
# changes, the lines quiet for a time after they moved, a window, an answer), with a deadline
# that fails the test. What was keyed is read back as text by line_decode (built beside
# line_probe) and compared with what was sent.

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
  line_decode=$(dirname "$probe")/line_decode
  udp_ask=$(dirname "$probe")/udp_ask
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
  # It writes the lines' first state at once, or ends (77) where the device cannot be read.
  wait_until 10 probe_started
  kill -0 "${pids[0]}" 2>/dev/null || { echo "SKIP: /dev/ttyS0 cannot be read"; exit 77; }
  [ "$(head -n 1 "$work/lines.log" | cut -d' ' -f4)" = 1 ] ||
    { echo "SKIP: HUPCL cannot be set"; exit 77; }

  start_xvfb || { echo "FAIL ($e2e_name): no X server"; exit 1; }
}

e2e_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  # E2E_KEEP_LOG=FILE keeps the line log of the run, to read it by hand.
  [ -n "${E2E_KEEP_LOG:-}" ] && cp "$work/lines.log" "$E2E_KEEP_LOG"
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

probe_started() { [ -s "$work/lines.log" ] || ! kill -0 "${pids[0]}" 2>/dev/null; }

# Runs CMD ... every 20 ms until it succeeds, for at most SECONDS; returns 1 at the deadline.
wait_until() { # SECONDS CMD...
  local deadline
  deadline=$(($(date +%s%3N) + $(awk -v s="$1" 'BEGIN { printf "%d", s * 1000 }')))
  shift
  until "$@"; do
    [ "$(date +%s%3N)" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}

# Now, and the last change, on the watcher's time line (seconds).
probe_now() {
  awk -v start="$(cat "$work/lines.start")" -v now="$(date +%s.%N)" \
    'BEGIN { printf "%.3f", now - start }'
}
last_change_at() { tail -n 1 "$work/lines.log" | cut -d' ' -f1; }

# Conditions for wait_until.
state_is() { [ "$(last_state)" = "$1" ]; }                               # "DTR RTS HUPCL"
level_is() { [ "$(tail -n 1 "$work/lines.log" | cut -d' ' -f"$1")" = "$2" ]; } # COL LEVEL
changes_reach() { [ "$(changes "$1" "$2")" -ge "$3" ]; }                  # COL FROM N
# The lines have not changed for MS milliseconds, counted from SINCE (a time on the watcher's
# time line) where that is later than the last change.
quiet_for() { # MS [SINCE]
  awk -v now="$(probe_now)" -v last="$(last_change_at)" -v ms="$1" -v since="${2:-0}" \
    'BEGIN { if (since > last) last = since; exit !((now - last) * 1000 >= ms) }'
}
# Log line FROM is no longer the last (something changed after it), and then MS quiet.
moved_then_quiet() { [ "$(lines_now)" -gt "$1" ] && quiet_for "$2"; } # FROM MS
program_ended() { ! kill -0 "$app" 2>/dev/null; }
window_shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; } # NAME-PATTERN
window_gone() { ! window_shown "$1"; }

# Until the lines have been quiet for MS milliseconds from now on (at most SECONDS, 30 unless
# given): where a test says so, the pause in which nothing may move; a change in it starts the
# count again.
wait_quiet() { # MS [SECONDS]
  wait_until "${2:-30}" quiet_for "$1" "$(probe_now)" || fail "the lines did not come to rest for $1 ms"
}
# Until the lines moved after log line FROM and then stayed quiet for MS milliseconds.
wait_sent() { # FROM MS [SECONDS] LABEL
  wait_until "${3:-30}" moved_then_quiet "$1" "$2" ||
    fail "${4:-send}: the lines did not move and come to rest (quiet $2 ms)"
}
wait_state() { # "DTR RTS HUPCL" SECONDS LABEL
  wait_until "$2" state_is "$1" || fail "$3: DTR RTS HUPCL = $(last_state), want $1 within $2 s"
}
wait_level() { # COL LEVEL SECONDS LABEL
  wait_until "$3" level_is "$1" "$2" ||
    fail "$4: column $1 not at $2 within $3 s (DTR RTS HUPCL = $(last_state))"
}
wait_changes() { # COL FROM N SECONDS LABEL
  wait_until "$4" changes_reach "$1" "$2" "$3" ||
    fail "$5: $(changes "$1" "$2") changes of column $1 within $4 s, want $3"
}

# What the line of column COL (key down at level DOWN) keyed after log line FROM (to log line
# TO, if given): sets keyed_text, keyed_morse (dots and dashes, " " between characters, " / "
# between words), keyed_unit (ms), keyed_downs and keyed_complete (0 where the log ends inside a
# character). Options after "--" go to line_decode (--wpm W, --blip MS). The speed the scripts
# store, $keyed_wpm, is handed on for the traces that tell no unit of their own (one element).
keyed_wpm=20
decode() { # COL DOWN FROM [TO] [-- OPTIONS]
  local args=() out
  while [ $# -gt 0 ] && [ "$1" != -- ]; do args+=("$1"); shift; done
  [ "${1:-}" = -- ] && shift
  out=$("$line_decode" "$work/lines.log" "${args[@]}" --end "$(probe_now)" --wpm "$keyed_wpm" "$@") ||
    fail "line_decode could not read the line log"
  { IFS= read -r keyed_text; IFS= read -r keyed_morse; read -r keyed_unit keyed_downs keyed_complete; } <<<"$out"
}
# Fails unless the line keyed exactly TEXT, every character whole, after log line FROM.
expect_keyed() { # COL DOWN FROM TEXT LABEL [-- OPTIONS]
  local col=$1 down=$2 from=$3 want=$4 label=$5
  shift 5
  decode "$col" "$down" "$from" "$@"
  echo "$label: keyed \"$keyed_text\" ($keyed_morse), unit $keyed_unit ms"
  [ "$keyed_text" = "$want" ] || fail "$label: the line keyed \"$keyed_text\" ($keyed_morse), want \"$want\""
  [ "$keyed_complete" = 1 ] || fail "$label: the last character was cut short ($keyed_morse)"
}
# Fails unless the line, after log line FROM, keyed the start of WANT-MORSE and no more: all of it
# but its last element as in WANT-MORSE (that element may be cut short by a stop, and so read as
# a dot or a dash), and at least one element.
expect_keyed_start_of() { # COL DOWN FROM WANT-MORSE LABEL
  decode "$1" "$2" "$3"
  echo "$5: keyed \"$keyed_text\" ($keyed_morse), $keyed_downs key-downs"
  local before=${keyed_morse%?}
  [ "$keyed_downs" -ge 1 ] && [ "${#keyed_morse}" -le "${#4}" ] && [ "${4:0:${#before}}" = "$before" ] ||
    fail "$5: the line keyed $keyed_morse, not the start of $4"
}

# The calibration's test text, keyed twice.
calibration_text="PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS"

# Sends DATAGRAMs to the program's network port from one socket and waits (at most SECONDS) for
# its first answer, which is left in `answer`; fails without one.
ask() { # SECONDS DATAGRAM...
  local s=$1
  shift
  answer=$("$udp_ask" "$port" "$(awk -v s="$s" 'BEGIN { printf "%d", s * 1000 }')" "$@") ||
    fail "no answer from the program within $s s to $(printf '%q ' "$@")"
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
  wait_until 300 operator_window_or_end
  [ -n "$win" ] || fail "the operator window did not appear"
  wait_until 10 geometry_settled || fail "the operator window's size did not settle"
  win_x=$X win_y=$Y
  menu_h=$((HEIGHT - 260))
}
# The operator window shown (its id in `win`), or the program gone.
operator_window_or_end() {
  win=$(xdotool search --onlyvisible --name '^vuzAZ$' 2>/dev/null | head -n 1)
  [ -n "$win" ] || program_ended
}
# The window's place and size read twice alike, its menu bar laid out (taller than 260).
geometry_settled() {
  local first
  first=$(xdotool getwindowgeometry --shell "$win") || return 1
  sleep 0.05
  [ "$(xdotool getwindowgeometry --shell "$win")" = "$first" ] || return 1
  eval "$first"
  [ "$HEIGHT" -gt 260 ]
}
# A click in the client area. X hands the program the click and the keys that follow in order,
# so nothing waits here: the callers wait for what the click does.
click_client() { xdotool mousemove $((win_x + $1)) $((win_y + menu_h + $2)) click 1; }

# File > Exit from the keyboard, as an operator without a mouse runs it: the operator window
# ($win) takes the keyboard, F10 opens the menu bar at "File", Down reaches "Exit", Return runs
# it (under Xvfb a click does not open a Qt menu). Fails unless the program ($app) has ended
# within ten seconds; then the lines must stay where the program left them for a second (the
# watcher goes on).
file_exit() {
  xdotool windowfocus --sync "$win"
  local before
  before=$(menu_count)
  xdotool key F10
  wait_until 5 menu_opened "$before" || fail "F10 opened no menu"
  xdotool key Down Return
  wait_until 10 program_ended || fail "the program did not end after File > Exit"
  wait_quiet 1000 5
}
# The program's visible windows: the menu opened by F10 is one more.
menu_count() { xdotool search --onlyvisible --pid "$(pgrep -P "$app" | head -n 1)" 2>/dev/null | wc -l; }
menu_opened() { [ "$(menu_count)" -gt "$1" ]; }
