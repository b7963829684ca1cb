#!/usr/bin/env bash
# End-to-end: the built program in a temporary folder under Xvfb, driven with xdotool as an
# operator drives it, its DTR and RTS lines and the port's HUPCL flag watched on the first UART
# (/dev/ttyS0) by a separate process, its files read back after File > Exit.
#
# Usage: e2e_program.sh SCENARIO VUZaz line_probe
#   rts          "RTS" stored: start-up calibration, a typed letter, F1, TUNE, Ctrl+M, Exit
#   dtr          "DTR" stored: start-up calibration and a typed letter on DTR, Exit
#   first-start  no files at all: the LOAD error box, the memory window's first showing
#                choosing "RTS", a typed letter, Exit writing all three files
#   abrupt       "RTS" stored: Ctrl+C (SIGINT) at a key-down of the start-up calibration, then
#                a second start killed outright (SIGKILL) during a TUNE hold
#   asserted     "RTS" stored and key down the line asserted: start-up calibration, a typed
#                letter, TUNE, Exit; then a second start killed outright during a TUNE hold
# Exit 77: skipped (no Xvfb, xdotool or readable UART).
#
# Key down is the keying line cleared (0), key up the line set (1), except in the scenario
# "asserted", where it is the other way round. Every start calibrates: the
# test text "PARIS PARIS PARIS PARIS PARIS " is keyed twice, 140 line changes a run.
set -u
scenario=$1
vuzaz=$2
probe=$3
source "$(dirname "$0")/e2e_lib.sh"
e2e_begin "$scenario" "$vuzaz" "$probe"


check_calibration() { # LINE-COLUMN OTHER-COLUMN
  local other
  other=$(changes "$2")
  echo "start-up: $(changes "$1") changes on the keying line, $other on the other line"
  expect_keyed "$1" 0 1 "$calibration_text" "start-up calibration"
  [ "$(changes "$1")" -eq 280 ] || fail "the keying line changed $(changes "$1") times, want 280"
  [ "$other" -eq 0 ] || fail "the other line changed $other times"
  [ "$(last_state)" = "1 1 0" ] || fail "after start-up: DTR RTS HUPCL = $(last_state), want 1 1 0"
}

# Types LETTER on the keyboard line, waits for its CHANGES changes of column COLUMN and a quiet
# line after them (longer than a word space), and checks that the line keyed the letter and no
# more. The letter starts with a key-down: the line goes to DOWN first (0, cleared, unless given).
type_letter() { # LETTER COLUMN EXPECTED-CHANGES [DOWN]
  local before after from first down=${4:-0}
  click_client 200 40 # the keyboard line
  before=$(changes "$2")
  from=$(lines_now)
  xdotool type --delay 100 "$1"
  wait_changes "$2" "$from" "$3" 5 "typing $1"
  wait_quiet 500
  expect_keyed "$2" "$down" "$from" "${1^^}" "typing $1"
  after=$(changes "$2")
  [ "$after" -eq $((before + $3)) ] || fail "typing $1: expected $3 changes, saw $((after - before))"
  first=$(awk -v col="$2" -v from="$from" 'NR > from { print $col; exit }' "$work/lines.log")
  [ "$first" = "$down" ] || fail "typing $1: the first change did not put the key down"
}
# Waits for a window named NAME (an extended pattern) to go.
wait_window_gone() { # NAME LABEL
  wait_until 10 window_gone "$1" || fail "$2: the window is still shown"
}

# A fresh start held in TUNE (RTS at HELD), then the program killed outright: nothing of it runs,
# its guard puts RTS at key up (UP) within BOUND ms, read off the watcher's own time line (its
# second 0 is the wall-clock time it wrote). LABEL names the case in the output; STATE, when
# given, is the whole "DTR RTS HUPCL" expected during the hold.
kill_during_hold() { # HELD UP BOUND LABEL [STATE]
  local held=$1 up=$2 bound=$3 label=$4 state=${5:-} from killed at ms
  start_program
  wait_operator_window
  click_client 356 80
  wait_level 3 "$held" 5 "TUNE: RTS not held at $held"
  [ -z "$state" ] || [ "$(last_state)" = "$state" ] ||
    fail "TUNE: DTR RTS HUPCL = $(last_state), want $state"
  program=$(pgrep -P "$app" | head -n 1)
  [ -n "$program" ] || fail "the program runs in no process of its own"
  from=$(lines_now)
  killed=$(date +%s.%N)
  kill -KILL "$program"
  wait_level 3 "$up" 1 "SIGKILL during a hold left RTS at key down"
  at=$(awk -v from="$from" -v up="$up" 'NR > from && $3 == up { print $1; exit }' "$work/lines.log")
  ms=$(awk -v at="$at" -v start="$(cat "$work/lines.start")" -v killed="$killed" \
    'BEGIN { printf "%d", (start + at - killed) * 1000 }')
  echo "SIGKILL during a TUNE hold$label: RTS at key up ${ms} ms after the kill"
  [ "$ms" -le "$bound" ] || fail "RTS took longer than $bound ms to come up"
}

check_ended_at_rest() {
  [ "$(last_state)" = "1 1 0" ] ||
    fail "after the end: DTR RTS HUPCL = $(last_state), want both lines set and HUPCL clear"
}

bytes() { od -An -c "$1" | tr -s ' \n' ' '; }

keyer_file() { # the 15 lines of a keyer settings file: memory A "EE", name A "CQ"
  crlf EE "RIG TS2000" "NAME ORLAN" "" "" "" CQ Rig Name "" "" "" QZ5XUV 20 400
}

case $scenario in
rts)
  crlf one one RTS >"$work/TYLOcwport.cfg"
  keyer_file >"$work/TYLOcw.cfg"
  crlf '; rig 2' '[Rig]' 'Model=TS2000' '' '[ComPort1]' 'Port=COM1' 'OwnKey=7' >"$work/dadUzada.ini"
  start_program
  wait_operator_window
  check_calibration 3 2

  type_letter e 3 2 # E: one key-down, then key-up

  # F1 sends message 1 as loaded (memory A "EE"): " EE ", two key-downs, and no more.
  before=$(changes 3)
  from=$(lines_now)
  xdotool key F1
  wait_changes 3 "$from" 4 5 "F1"
  wait_quiet 500
  expect_keyed 3 0 "$from" EE "F1"
  [ "$(changes 3)" -eq $((before + 4)) ] || fail "F1: expected 4 RTS changes, saw $(($(changes 3) - before))"

  # Escape during F2 (" RIG TS2000 ", 64 RTS changes whole), pressed as the long "2" begins (its
  # first key-down is change 25): keying stops after the unit under way, not after the
  # character, and RTS rests at key up with nothing more keyed.
  before=$(changes 3)
  f2_from=$(lines_now)
  xdotool key F2
  wait_until 4 changes_reach 3 "$f2_from" 25 || fail "F2 keyed nothing"
  pressed=$(date +%s.%N)
  xdotool key Escape
  # Nothing more is keyed: the line rests for 1.5 s.
  wait_quiet 1500 10
  stopped=$(($(changes 3) - before))
  rest=$(tail -n 1 "$work/lines.log" | cut -d' ' -f1)
  ms=$(awk -v at="$rest" -v start="$(cat "$work/lines.start")" -v pressed="$pressed" \
    'BEGIN { printf "%d", (start + at - pressed) * 1000 }')
  echo "Escape during F2: $stopped of 64 RTS changes keyed, RTS at rest ${ms} ms after the press"
  [ "$(last_state)" = "1 1 0" ] || fail "after Escape: DTR RTS HUPCL = $(last_state)"
  [ "$stopped" -le 28 ] || fail "Escape did not stop F2 within its unit: $stopped changes keyed"
  [ "$ms" -le 400 ] || fail "keying went on for $ms ms after Escape"
  # What was keyed: the text's start up to the "2" under way, its element cut short.
  expect_keyed_start_of 3 0 "$f2_from" ".-. .. --. / - ... ..--- ----- ----- -----" "Escape during F2"

  # TUNE holds the key down until it is pressed again.
  click_client 356 80
  wait_state "1 0 0" 5 "TUNE (RTS held at 0)"
  click_client 356 80
  wait_state "1 1 0" 5 "TUNE released"

  # Ctrl+M shows the keyer memory window.
  xdotool key ctrl+m
  timeout 10 xdotool search --sync --onlyvisible --name '^Keyer Management$' >/dev/null ||
    fail "Ctrl+M did not show the keyer memory window"
  xdotool key ctrl+m # and hides it again: it stays on top, over the menu
  wait_window_gone '^Keyer Management$' "Ctrl+M again"
  [ "$(changes 2)" -eq 0 ] || fail "DTR changed with RTS as keying line"

  # The toolbar button hinted "EXIT" only shows a box; closing the box leaves the program
  # running, and it keys the next typed letter.
  click_client 294 12
  about=$(timeout 10 xdotool search --sync --onlyvisible --name '^About vuzAZ$' | head -n 1)
  [ -n "$about" ] || fail "the EXIT button showed no box"
  xdotool windowfocus --sync "$about"
  xdotool key Return
  wait_window_gone '^About vuzAZ$' "the EXIT button's box on Return"
  kill -0 "$app" 2>/dev/null || fail "closing the EXIT button's box ended the program"
  type_letter e 3 2

  file_exit
  check_ended_at_rest
  [ "$(bytes "$work/TYLOcwport.cfg")" = " o n e \r \n o n e \r \n R T S \r \n " ] ||
    fail "port choice file: $(bytes "$work/TYLOcwport.cfg")"
  foreign=$(crlf '; rig 2' '[Rig]' 'Model=TS2000' '' | od -An -c)
  [ "$(head -c 32 "$work/dadUzada.ini" | od -An -c)" = "$foreign" ] ||
    fail "the foreign section of the serial settings file changed: $(bytes "$work/dadUzada.ini")"
  grep -q $'^OwnKey=7\r$' "$work/dadUzada.ini" || fail "a foreign key of section ComPort1 was lost"
  grep -q $'^BaudRate=9600\r$' "$work/dadUzada.ini" || fail "serial settings not stored"
  [ "$(wc -l <"$work/TYLOcw.cfg")" -eq 15 ] || fail "keyer settings file: $(bytes "$work/TYLOcw.cfg")"
  head -n 1 "$work/TYLOcw.cfg" | grep -q $'^EE\r$' || fail "memory A not saved"
  sed -n 14p "$work/TYLOcw.cfg" | grep -q $'^20\r$' || fail "speed not saved"
  sed -n 15p "$work/TYLOcw.cfg" | grep -qE $'^[0-9]+\r$' || fail "calibration factor not saved"
  ;;
dtr)
  crlf one one DTR >"$work/TYLOcwport.cfg"
  keyer_file >"$work/TYLOcw.cfg"
  start_program
  wait_operator_window
  # DTR keys; RTS rests at key up (set) from the port's open and must not move after.
  first_key=$(awk 'NR > 1 && $2 != prev { print NR; exit } { prev = $2 }' "$work/lines.log")
  expect_keyed 2 0 1 "$calibration_text" "start-up calibration on DTR"
  [ "$(changes 2)" -eq 280 ] || fail "expected 280 DTR changes from the calibration, saw $(changes 2)"
  [ "$(changes 3 "$first_key")" -eq 0 ] || fail "RTS changed while DTR keyed"
  [ "$(last_state)" = "1 1 0" ] || fail "after start-up: DTR RTS HUPCL = $(last_state), want 1 1 0"
  type_letter t 2 2 # T: one key-down three units long, then key-up
  file_exit
  [ "$(last_state)" = "1 1 0" ] || fail "after the end: DTR RTS HUPCL = $(last_state), want 1 1 0"
  ;;
first-start)
  start_program
  # The memory window's creation loads the keyer settings file, which is missing: the error box
  # comes before the operator window, and start-up goes on once it is closed.
  box=$(timeout 60 xdotool search --sync --onlyvisible --name '^VUZaz$' | head -n 1)
  [ -n "$box" ] || fail "no error box for the missing keyer settings file"
  xdotool windowfocus --sync "$box"
  xdotool key Return
  wait_operator_window
  # Without a keying line nothing is keyed: both lines rest set (key up for either wiring) from
  # the port's open on.
  [ "$(changes 2)" -eq 0 ] && [ "$(changes 3)" -eq 0 ] ||
    fail "a line changed without a keying line: DTR $(changes 2), RTS $(changes 3)"
  [ -e "$work/TYLOcwport.cfg" ] && fail "a port choice file appeared before any choice"
  # The memory window's first showing makes "RTS" the keying line, stores it and releases RTS.
  click_client 200 40
  xdotool key ctrl+m
  timeout 10 xdotool search --sync --onlyvisible --name '^Keyer Management$' >/dev/null ||
    fail "Ctrl+M did not show the keyer memory window"
  choice_stored() { [ "$(bytes "$work/TYLOcwport.cfg" 2>/dev/null)" = " o n e \r \n o n e \r \n R T S \r \n " ]; }
  wait_until 5 choice_stored || fail "first showing: port choice file $(bytes "$work/TYLOcwport.cfg" 2>&1)"
  [ "$(last_state | cut -d' ' -f2)" = "1" ] || fail "RTS not at key up after the choice"
  xdotool key ctrl+m # hide it again
  wait_window_gone '^Keyer Management$' "Ctrl+M again"
  type_letter e 3 2
  file_exit
  check_ended_at_rest
  [ "$(wc -l <"$work/TYLOcw.cfg")" -eq 15 ] || fail "keyer settings file not written by Exit"
  grep -q $'^Port=COM1\r$' "$work/dadUzada.ini" || fail "serial settings file: $(bytes "$work/dadUzada.ini")"
  ;;
abrupt)
  crlf one one RTS >"$work/TYLOcwport.cfg"
  keyer_file >"$work/TYLOcw.cfg"
  start_program
  # Ctrl+C in the program's terminal during the start-up calibration, at a key-down: the
  # character in progress ends, the line rests at key up and the closing steps write the files.
  wait_changes 3 1 20 30 "the start-up calibration"
  # Read at start only: gone now, so that the closing steps are seen to write it again (the key
  # goes up within one element, so those steps may come before a removal after the signal).
  rm "$work/TYLOcwport.cfg"
  down=
  for _ in $(seq 1000); do
    [ "$(last_state | cut -d' ' -f2)" = 0 ] && { kill -INT "$app"; down=1; break; }
    sleep 0.002
  done
  [ -n "$down" ] || fail "no key-down seen in the calibration"
  wait_until 10 program_ended || fail "the program did not end on SIGINT"
  wait "$app"
  status=$?
  [ "$status" -eq 130 ] || fail "exit status after SIGINT: $status, want 130"
  # The lines stay where the program left them.
  wait_quiet 1000 5
  check_ended_at_rest
  [ "$(bytes "$work/TYLOcwport.cfg")" = " o n e \r \n o n e \r \n R T S \r \n " ] ||
    fail "SIGINT: port choice file $(bytes "$work/TYLOcwport.cfg" 2>&1)"
  grep -q $'^BaudRate=9600\r$' "$work/dadUzada.ini" || fail "SIGINT: serial settings not stored"

  # Killed outright during a TUNE hold: nothing of the program runs, its guard puts the line at
  # key up.
  kill_during_hold 0 1 500 "" "1 0 0"
  wait_until 5 program_ended || fail "the program's stand-in stayed after the program was killed"
  wait_quiet 1000 5
  check_ended_at_rest
  ;;
asserted)
  crlf one one RTS >"$work/TYLOcwport.cfg"
  keyer_file >"$work/TYLOcw.cfg"
  crlf '[ComPort1]' 'Port=COM1' '' '[KeyingLine]' 'KeyDown=Asserted' >"$work/dadUzada.ini"
  start_program
  wait_operator_window
  # The watcher's own open raised both lines: the program's open puts both down (at rest), then
  # the calibration keys RTS. DTR, the other line, stays at rest; HUPCL stays set.
  expect_keyed 3 1 1 "$calibration_text" "start-up calibration, key down asserted"
  [ "$(changes 3)" -eq 281 ] || fail "expected 1 + 280 RTS changes from the start, saw $(changes 3)"
  [ "$(changes 2)" -eq 1 ] || fail "DTR changed $(changes 2) times, want once (to rest)"
  [ "$(changes 4)" -eq 0 ] || fail "HUPCL changed: it stays set where key down is asserted"
  [ "$(last_state)" = "0 0 1" ] || fail "after start-up: DTR RTS HUPCL = $(last_state), want 0 0 1"

  # E: the line is set for one unit (key down), then cleared again.
  type_letter e 3 2 1
  [ "$(last_state)" = "0 0 1" ] || fail "after e: DTR RTS HUPCL = $(last_state)"

  # TUNE holds the line set (key down) until it is pressed again.
  click_client 356 80
  wait_state "0 1 1" 5 "TUNE (RTS held at 1)"
  click_client 356 80
  wait_state "0 0 1" 5 "TUNE released"

  # Both lines cleared after Exit, and they stay so.
  file_exit
  [ "$(last_state)" = "0 0 1" ] || fail "after Exit: DTR RTS HUPCL = $(last_state), want 0 0 1"
  grep -q $'^KeyDown=Asserted\r$' "$work/dadUzada.ini" || fail "the polarity was not kept"

  # Killed outright during a TUNE hold: the guard clears the line.
  kill_during_hold 1 0 100 ", key down asserted"
  ;;
*)
  echo "unknown scenario $scenario"
  exit 2
  ;;
esac
echo "PASS ($scenario)"
