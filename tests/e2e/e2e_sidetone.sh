#!/usr/bin/env bash
# End-to-end sidetone: a PulseAudio daemon of the test's own with a null sink, the built program
# under Xvfb keying a network text on RTS of the first UART (/dev/ttyS0), the sink's monitor
# recorded with parec. The recording, turned into runs of tone, must carry the text, each tone
# must start within the element it follows and be within 10 % of its length on the line (a tone
# split where the program says its stream ran dry, a stall of the machine, is joined back); with
# transmit off ([Sidetone] TransmitOff=1) the same text is heard and the line never changes, the
# start-up calibration included. With "resume": the program is stopped (SIGSTOP) 3 s in a 5 wpm
# dash and continued; the tone ends at the stop and nothing sounds after the resume, although the
# keyer finishes its element then (the guard has put the key up).
#
# Usage: e2e_sidetone.sh VUZaz line_probe sidetone_watch [on|off|both|resume]
# Exit 77: skipped (no Xvfb, xdotool, readable UART, or no sound server could be started).
set -u
vuzaz=$1
probe=$2
watch=$3
modes=${4:-both}
source "$(dirname "$0")/e2e_lib.sh"

command -v parec >/dev/null || { echo "SKIP: parec is not installed (pulseaudio-utils)"; exit 77; }
e2e_begin sidetone "$vuzaz" "$probe"

# The sound server, before the program: the sidetone finds it through PULSE_SERVER.
"$watch" serve >"$work/server" &
pids+=($!)
for _ in $(seq 150); do [ -s "$work/server" ] && break; sleep 0.1; done
server=$(head -n 1 "$work/server")
case $server in
unix:*) ;;
*) echo "SKIP: no sound server could be started: ${server#SKIP }"; exit 77 ;;
esac
export PULSE_SERVER=$server

port=$(free_udp_port)
send() { printf '%s' "$1" >"/dev/udp/127.0.0.1/$port"; }
text="PARIS PARIS"

# The recorder of the sink's monitor and the line, in a session of its own so that it polls the
# line at the best priority granted; `rec` is its process. Returns once it records.
start_recording() { # NAME
  rec_out=$work/rec.$1
  setsid "$watch" record "$server" /dev/ttyS0 "$work/heard.$1" >"$rec_out" &
  rec=$!
  recording() { grep -q '^recording$' "$rec_out" 2>/dev/null || ! kill -0 "$rec" 2>/dev/null; }
  wait_until 20 recording
  grep -q '^recording$' "$rec_out" || fail "the recorder did not start"
}

# One start of the program with INI_EXTRA in its serial settings file; the text is sent once the
# start-up calibration is over and the recording runs; MODE "on" or "off" is what is checked.
run() { # MODE INI_EXTRA
  local mode=$1 extra=$2
  crlf one one RTS >"$work/TYLOcwport.cfg"
  crlf EE "" "" "" "" "" CQ "" "" "" "" "" QZ5XUV 20 400 >"$work/TYLOcw.cfg"
  { crlf '[NetworkKeying]' 'Enabled=1' "Port=$port"; printf '%s' "$extra"; } >"$work/dadUzada.ini"
  local from
  from=$(lines_now)
  start_program
  win=$(timeout 300 xdotool search --sync --onlyvisible --name '^vuzAZ' | head -n 1)
  [ -n "$win" ] || fail "the operator window did not appear"
  if [ "$mode" = off ]; then
    # The calibration's end: nothing keyed, and the program's open already done.
    # The start-up calibration keyed nothing: after the open, RTS never went down.
    local downs
    downs=$(awk -v from="$from" 'NR > from && $3 == 0 { n++ } END { print n + 0 }' "$work/lines.log")
    echo "transmit off: $downs key-downs on RTS during the start"
    [ "$downs" -le 1 ] || fail "transmit off: the start-up keyed RTS down $downs times"
  fi
  start_recording "$mode"
  # The answer to ESC h comes once the text has been keyed ("PARIS PARIS", 126 units: about 8 s
  # at 20 wpm); its last tone ends with its last element.
  ask 30 $'\e'hkeyed "$text"
  [ "$answer" = hkeyed ] || fail "transmit $mode: answered \"$answer\", want \"hkeyed\""
  wait_quiet 300 5
  kill "$rec"
  wait "$rec"
  file_exit
  # The program tells at its end how often its sound stream ran dry (a gap in a tone).
  local dry
  dry=$(sed -n 's/.*the sound ran dry \([0-9]*\) times.*/\1/p' "$work/app.log" | tail -n 1)
  "$watch" check "$work/heard.$mode" "$text" "$mode" "${dry:-0}" || failed+=("transmit $mode")
}

# The program stopped 3 s, 200 ms into a dash at 5 wpm (720 ms), then continued.
run_resume() {
  crlf one one RTS >"$work/TYLOcwport.cfg"
  crlf EE "" "" "" "" "" CQ "" "" "" "" "" QZ5XUV 20 400 >"$work/TYLOcw.cfg"
  crlf '[NetworkKeying]' 'Enabled=1' "Port=$port" >"$work/dadUzada.ini"
  start_program
  win=$(timeout 300 xdotool search --sync --onlyvisible --name '^vuzAZ' | head -n 1)
  [ -n "$win" ] || fail "the operator window did not appear"
  start_recording resume
  local from program stop resume
  from=$(lines_now)
  send $'\e'25
  send T
  # 200 ms into the dash: from its key-down on the watcher's time line.
  key_down_at() { awk -v from="$from" 'NR > from && $3 == 0 { print $1; exit }' "$work/lines.log"; }
  dash_begun() { [ -n "$(key_down_at)" ]; }
  wait_until 5 dash_begun || fail "resume: T was not keyed"
  into_dash() { awk -v now="$(probe_now)" -v at="$(key_down_at)" 'BEGIN { exit !(now - at >= 0.2) }'; }
  wait_until 2 into_dash
  program=$(pgrep -P "$app" | head -n 1)
  [ -n "$program" ] || fail "the program runs in no process of its own"
  stop=$("$watch" now)
  kill -STOP "$program"
  # Stopped for 3 s (the guard puts the key up within its bound): nothing moves after that.
  wait_level 3 1 2 "resume: the guard did not put the key up"
  wait_quiet 3000 10
  resume=$("$watch" now)
  kill -CONT "$program"
  # Running again: the keyer finishes its element, the key stays up, no tone sounds.
  wait_quiet 2000 10
  kill "$rec"
  wait "$rec"
  "$watch" resumed "$work/heard.resume" "$stop" "$resume" || failed+=("resume")
  # The guard's box waits for an answer: the program is ended by a signal instead.
  kill -TERM "$app"
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
}

# Both runs, whatever the first found; the failures are told together.
failed=()
if [ "$modes" = resume ]; then
  run_resume
  [ ${#failed[@]} = 0 ] || fail "sidetone: ${failed[*]}"
  echo "PASS"
  exit 0
fi
[ "$modes" = off ] || run on ""
[ "$modes" = on ] || run off "$(crlf '[Sidetone]' 'TransmitOff=1')"
[ ${#failed[@]} = 0 ] || fail "sidetone: ${failed[*]}"
echo "PASS"
