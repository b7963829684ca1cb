#!/usr/bin/env bash
# End-to-end: a two-line interface, CW on DTR and PTT on RTS, both active when asserted (the
# common transistor and opto-coupler wiring). The built program in a temporary folder under
# Xvfb, driven as an operator and a logger drive it; BOTH lines watched on the first UART.
#
# Usage: e2e_ptt.sh VUZaz line_probe
# Exit 77: skipped (no Xvfb, xdotool or readable UART).
#
# Stored: PttLead=10, PttTail=200. Measured on the watcher's time line (1 ms samples): the lead
# from PTT on to the first key-down, at least the setting and within 3 ms of it; the tail from
# the last key-up to PTT off, within 20 ms of the setting; never a key-down with PTT off; both
# lines at rest (cleared) after every end.
set -u
vuzaz=$1
probe=$2
source "$(dirname "$0")/e2e_lib.sh"
e2e_begin ptt "$vuzaz" "$probe"

port=$(free_udp_port)
send() { printf '%s' "$1" >"/dev/udp/127.0.0.1/$port"; }

crlf one one DTR >"$work/TYLOcwport.cfg"
crlf EE "" "" "" "" "" CQ "" "" "" "" "" QZ5XUV 20 400 >"$work/TYLOcw.cfg"
crlf '[ComPort1]' 'Port=COM1' '' '[KeyingLine]' 'KeyDown=Asserted' 'Ptt=RTS' 'PttLead=10' \
  'PttTail=200' '' '[NetworkKeying]' 'Enabled=1' "Port=$port" >"$work/dadUzada.ini"

# Never a key-down (DTR set) while PTT is off (RTS cleared), from log line FROM on.
check_ptt_covers_keying() { # FROM LABEL
  local bad
  bad=$(awk -v from="$1" 'NR >= from && $2 == 1 && $3 == 0 { print $1; exit }' "$work/lines.log")
  [ -z "$bad" ] || fail "$2: key down without PTT at ${bad} s"
}

# Lead and tail of the first send after log line FROM, in ms: PTT on to the first key-down, and
# the last key-up before PTT off to PTT off.
lead_ms() {
  awk -v from="$1" 'NR > from && !on && $3 == 1 { on = $1 }
    NR > from && on && $2 == 1 { printf "%.1f", ($1 - on) * 1000; exit }' "$work/lines.log"
}
tail_ms() {
  awk -v from="$1" 'NR > from && $3 == 1 { on = 1 }
    NR > from && on && prevd == 1 && $2 == 0 { up = $1 }
    NR > from && on && $3 == 0 { printf "%.1f", ($1 - up) * 1000; exit }
    { prevd = $2 }' "$work/lines.log"
}
check_lead() { # FROM SETTING LABEL [SLACK]
  local ms slack=${4:-3}
  ms=$(lead_ms "$1")
  echo "$3: PTT lead ${ms} ms (setting $2 ms)"
  awk -v ms="$ms" -v set="$2" -v slack="$slack" \
    'BEGIN { exit !(ms != "" && ms >= set - 1.1 && ms <= set + slack) }' ||
    fail "$3: lead ${ms} ms, want $2 to $(($2 + slack)) ms"
}
check_tail() { # FROM SETTING LABEL
  local ms
  ms=$(tail_ms "$1")
  echo "$3: PTT tail ${ms} ms (setting $2 ms)"
  awk -v ms="$ms" -v set="$2" 'BEGIN { exit !(ms != "" && ms >= set - 1.1 && ms <= set + 20) }' ||
    fail "$3: tail ${ms} ms, want $2 to $(($2 + 20)) ms"
}
# After log line FROM: PTT on, and a key-down and its key-up (DTR changed twice).
tail_begun() { [ "$(changes 3 "$1")" -ge 1 ] && [ "$(changes 2 "$1")" -ge 2 ]; }
at_rest() { # LABEL: both lines cleared, HUPCL kept set
  [ "$(last_state)" = "0 0 1" ] || fail "$1: DTR RTS HUPCL = $(last_state), want 0 0 1"
}

start_program
wait_operator_window
# The calibration's tail: PTT goes off 200 ms after its last key-up.
wait_state "0 0 1" 5 "the start-up calibration's end"
# The watcher's open raised both lines; the program's open clears both (the open's first act),
# then the calibration keys DTR under PTT: its test text twice, and no other DTR change.
expect_keyed 2 1 1 "$calibration_text" "start-up calibration"
[ "$(changes 2)" -eq 281 ] || fail "expected 1 + 280 DTR changes from the start, saw $(changes 2)"
check_ptt_covers_keying 1 "start-up calibration"
first_on=$(awk 'NR > 1 && prev == 0 && $3 == 1 { print NR - 1; exit } NR > 1 { prev = $3 }' \
  "$work/lines.log")
# The calibration stamps its start between the lead and the first element (so that the lead
# stays out of the measured run): a few milliseconds more than the lead.
check_lead "$first_on" 10 "start-up calibration" 6
at_rest "after the start-up calibration"

# A typed letter: keyed under PTT, which goes off after the tail.
click_client 200 40
from=$(lines_now)
xdotool type --delay 100 e
wait_changes 3 "$from" 2 5 "typed letter: PTT on and off"
expect_keyed 2 1 "$from" E "typed letter"
check_ptt_covers_keying "$from" "typed letter"
check_lead "$from" 10 "typed letter"
check_tail "$from" 200 "typed letter"
at_rest "after a typed letter"

# F1: message 1, " EE ": PTT stays on through the message.
from=$(lines_now)
xdotool key F1
wait_changes 3 "$from" 2 5 "F1: PTT on and off"
# Nothing more: the lines stay still for longer than a tail after PTT went off.
wait_quiet 500
expect_keyed 2 1 "$from" EE "F1"
[ "$(changes 3 "$from")" -eq 2 ] || fail "F1: RTS changed $(changes 3 "$from") times, want 2"
check_ptt_covers_keying "$from" "F1"
check_lead "$from" 10 "F1"
# The message ends with a space (8 units, longer than the tail): PTT goes off when it ends.
echo "F1: PTT off $(tail_ms "$from") ms after the last key-up (a closing space of 8 units)"
at_rest "after F1"

# TUNE: PTT on, the lead, key down; the release puts the key up, then PTT off after the tail.
from=$(lines_now)
click_client 356 80
wait_state "1 1 1" 5 "TUNE"
check_lead "$from" 10 "TUNE"
click_client 356 80
wait_state "0 0 1" 5 "TUNE released"
check_ptt_covers_keying "$from" "TUNE"
check_tail "$from" 200 "TUNE"

# A logger's lead (ESC d20) is longer than the operator's: a network text waits it. The program
# reads the datagrams in the order sent.
from=$(lines_now)
send $'\e'd20
send E
wait_changes 3 "$from" 2 5 "network text after ESC d20: PTT on and off"
expect_keyed 2 1 "$from" E "network text after ESC d20"
check_ptt_covers_keying "$from" "network text after ESC d20"
check_lead "$from" 20 "network text after ESC d20"
check_tail "$from" 200 "network text after ESC d20"
at_rest "after the network text"

# ESC a1 holds PTT across a text and its tail until ESC a0.
from=$(lines_now)
send $'\e'a1
wait_state "0 1 1" 5 "ESC a1"
send E
wait_changes 2 "$from" 2 5 "ESC a1 then E"
# PTT stays on past the tail (200 ms): the lines stay still for longer than that.
wait_quiet 500
expect_keyed 2 1 "$from" E "ESC a1 then E"
[ "$(changes 3 "$from")" -eq 1 ] || fail "ESC a1 then E: PTT went off before ESC a0"
send $'\e'a0
wait_state "0 0 1" 5 "ESC a0"

# SIGSTOP during a logger's PTT hold: the guard puts both lines at rest within its bound (1 s)
# and tells the program, which shows it once it runs again; File > Exit then still ends it.
send $'\e'a1
wait_state "0 1 1" 5 "ESC a1 (2)"
program=$(pgrep -P "$app" | head -n 1)
[ -n "$program" ] || fail "the program runs in no process of its own"
kill -STOP "$program"
wait_state "0 0 1" 1.6 "SIGSTOP during a PTT hold"
kill -CONT "$program"
# The box is found by its exact title: xdotool's name match ignores case, and would take the
# operator window ("vuzAZ") for the box ("VUZaz").
box_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '^vuzaz$'); do
    [ "$(xdotool getwindowname "$w")" = VUZaz ] && { echo "$w"; return; }
  done
}
box_shown() { box=$(box_window); [ -n "$box" ]; }
box_closed() { [ -z "$(box_window)" ]; }
wait_until 10 box_shown || fail "no box after the guard put the key up"
xdotool windowfocus --sync "$box"
xdotool key Return
wait_until 5 box_closed || fail "the guard's box did not close on Return"

# SIGSTOP inside a network text's tail: the guard puts PTT off at the tail's end, not at its
# bound, and the program, once it goes on, has nothing to tell (nothing it keyed was cut).
program=$(pgrep -P "$app" | head -n 1)
from=$(lines_now)
send E
# Stopped once the key is up again: PTT on, key down, key up (the tail has begun).
wait_until 5 tail_begun "$from" || fail "SIGSTOP in a tail: E was not keyed"
kill -STOP "$program"
wait_state "0 0 1" 1 "SIGSTOP in a tail"
# Stopped beyond the guard's bound (1 s): nothing moves meanwhile.
wait_quiet 1500 5
kill -CONT "$program"
# Running again, it has nothing to tell and the lines stay at rest.
wait_quiet 1000 5
expect_keyed 2 1 "$from" E "SIGSTOP in a tail"
check_ptt_covers_keying "$from" "SIGSTOP in a tail"
check_tail "$from" 200 "SIGSTOP in a tail"
at_rest "SIGSTOP in a tail"
[ -z "$(box_window)" ] || fail "a box after the guard ended a tail"

file_exit
at_rest "after File > Exit"
grep -q $'^Ptt=RTS\r$' "$work/dadUzada.ini" || fail "the PTT line was not kept"

# Killed outright during TUNE: the guard puts both lines at rest.
start_program
wait_operator_window
wait_state "0 0 1" 5 "the second start-up calibration's end"
click_client 356 80
wait_state "1 1 1" 5 "TUNE (second start)"
program=$(pgrep -P "$app" | head -n 1)
killed=$(date +%s.%N)
from=$(lines_now)
kill -KILL "$program"
wait_state "0 0 1" 1 "SIGKILL during TUNE"
at=$(awk -v from="$from" 'NR > from && $2 == 0 && $3 == 0 { print $1; exit }' "$work/lines.log")
ms=$(awk -v at="$at" -v start="$(cat "$work/lines.start")" -v killed="$killed" \
  'BEGIN { printf "%d", (start + at - killed) * 1000 }')
echo "SIGKILL during TUNE: both lines at rest ${ms} ms after the kill"
[ "$ms" -le 100 ] || fail "the lines took longer than 100 ms to come to rest"

# SIGTERM inside a network text's tail: the ordered end waits out the tail, then PTT goes off.
start_program
wait_operator_window
wait_state "0 0 1" 5 "the third start-up calibration's end"
from=$(lines_now)
send E
wait_until 5 tail_begun "$from" || fail "SIGTERM in a tail: E was not keyed"
kill -TERM "$app"
wait_until 5 program_ended || fail "the program did not end on SIGTERM"
wait_state "0 0 1" 1 "SIGTERM in a tail"
expect_keyed 2 1 "$from" E "SIGTERM in a tail"
check_ptt_covers_keying "$from" "SIGTERM in a tail"
check_tail "$from" 200 "SIGTERM in a tail"
at_rest "SIGTERM in a tail"
echo "PASS (ptt)"
