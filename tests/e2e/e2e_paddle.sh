#!/usr/bin/env bash
# End-to-end: a paddle on the keying port's own inputs. The first UART's loopback mode closes
# the contacts (OUT2 reads back as DCD, the dit; OUT1 as RI, the dah) while the built program,
# under Xvfb, keys DTR (key down: DTR set); DTR and RTS are watched from a second descriptor.
# Both the watcher and the contacts' helper open the port before the program: every open of a
# tty raises DTR and RTS.
#
# Usage: e2e_paddle.sh VUZaz line_probe paddle_press
# Exit 77: skipped (no Xvfb, xdotool, readable UART, or a UART that refuses loopback).
#
# A squeeze in iambic B released within the first dot keys "A" (.-); a dah tapped keys "T"; each
# send ends at key up. RTS, free (no PTT line), is the contacts' supply: asserted while the
# program runs, at rest after its end. Dit taps while idle print the reaction, from the contact closing to DTR
# set, on the watcher's 1 ms time line. After the program's end the port is restored (loopback
# off). Killed outright with the dit held, the lines rest. Prints the program's processor use
# while idle with the paddle watched.
set -u
vuzaz=$1
probe=$2
press_tool=$3
source "$(dirname "$0")/e2e_lib.sh"
e2e_begin paddle "$vuzaz" "$probe"

mkfifo "$work/press.in"
"$press_tool" /dev/ttyS0 <"$work/press.in" >"$work/press.out" 2>&1 &
pids+=($!)
press_pid=$!
exec 7>"$work/press.in"
for _ in $(seq 100); do
  grep -q '^\(ready\|skip\)' "$work/press.out" 2>/dev/null && break
  kill -0 "$press_pid" 2>/dev/null || break
  sleep 0.05
done
if grep -q '^skip' "$work/press.out"; then
  echo "SKIP: $(grep '^skip' "$work/press.out")"
  exit 77
fi
grep -q '^ready' "$work/press.out" || fail "the contacts' helper did not start"
press() { printf '%s\n' "$@" >&7; }
presses() { grep -c '^at ' "$work/press.out"; }
# Waits until the helper has made N changes in all.
wait_presses() {
  for _ in $(seq 200); do [ "$(presses)" -ge "$1" ] && return; sleep 0.01; done
  fail "the contacts' helper made $(presses) changes, want $1"
}

crlf one one DTR >"$work/TYLOcwport.cfg"
crlf EE "" "" "" "" "" CQ "" "" "" "" "" QZ5XUV 20 400 >"$work/TYLOcw.cfg"
crlf '[ComPort1]' 'Port=COM1' '' '[KeyingLine]' 'KeyDown=Asserted' '' '[Paddle]' 'Enabled=1' \
  'Dit=DCD' 'Dah=RI' 'Supply=RTS' 'Mode=IambicB' >"$work/dadUzada.ini"

wait_quiet() { # until the lines have not changed for a second
  local n=-1
  while [ "$(lines_now)" != "$n" ]; do n=$(lines_now); sleep 1; done
}

# The DTR line after log line FROM as units, SYMBOLS of them from the first change to the last:
# prints the units ("1" down: DTR set, "0" up) and the unit in milliseconds.
elements() {
  awk -v from="$1" -v symbols="$2" '
    BEGIN { n = 0 }
    NR == from { prev = $2 }
    NR > from && $2 != prev { t[n] = $1; v[n] = $2; n++; prev = $2 }
    END {
      if (n < 2) { print "none 0"; exit }
      u = (t[n - 1] - t[0]) / symbols
      s = ""
      for (i = 0; i < n - 1; i++) {
        k = int((t[i + 1] - t[i]) / u + 0.5)
        for (j = 0; j < k; j++) s = s (v[i] == 1 ? "1" : "0")
      }
      printf "%s %.1f\n", s, u * 1000
    }' "$work/lines.log"
}

keyed() { # LABEL EXPECTED-UNITS: the line since $from, then at key up
  local got unit
  read -r got unit < <(elements "$from" "${#2}")
  echo "$1: units $got, unit $unit ms"
  [ "$got" = "$2" ] || fail "$1: the line keyed $got, want $2"
  [ "$(last_state | cut -d' ' -f1)" = 0 ] || fail "$1: the line did not end at key up"
}

start_program
wait_operator_window
wait_quiet
# No PTT line: RTS is free, and held asserted as the contacts' supply.
[ "$(last_state | cut -d' ' -f1-2)" = "0 1" ] || fail "idle with Supply=RTS: DTR RTS = $(last_state)"

# The processor the program uses while idle with the paddle watched: its own ticks over 5 s.
program=$(pgrep -P "$app" | head -n 1)
[ -n "$program" ] || fail "the program runs in no process of its own"
ticks() { awk '{ print $14 + $15 }' "/proc/$program/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
sleep 5
t1=$(ticks)
echo "processor use idle: $(awk -v d=$((t1 - t0)) -v hz="$hz" 'BEGIN { printf "%.1f", d * 100 / (5 * hz) }') % of one processor"

# A squeeze, dit first, released within the first dot (20 wpm: 60 ms): iambic B keys the dot and
# the dah remembered during it.
from=$(lines_now)
done_before=$(presses)
press "dcd 1" "hold 8" "ri 1" "hold 20" "dcd 0" "ri 0"
wait_presses $((done_before + 4))
wait_quiet
keyed "squeeze" 10111

# A dah tapped.
from=$(lines_now)
done_before=$(presses)
press "ri 1" "hold 20" "ri 0"
wait_presses $((done_before + 2))
wait_quiet
keyed "dah" 111

# Dit taps while the program is idle: the time from the closing to DTR set.
wall0=$(cat "$work/lines.start")
reactions=()
for _ in 1 2 3 4 5 6 7; do
  from=$(lines_now)
  done_before=$(presses)
  press "dcd 1" "hold 20" "dcd 0"
  wait_presses $((done_before + 2))
  wait_quiet
  at=$(grep '^at ' "$work/press.out" | sed -n "$((done_before + 1))p" | cut -d' ' -f2)
  down=$(awk -v from="$from" 'NR > from && $2 == 1 { print $1; exit }' "$work/lines.log")
  [ -n "$down" ] || fail "a dit tap keyed nothing"
  reactions+=("$(awk -v w="$wall0" -v d="$down" -v a="$at" 'BEGIN { printf "%.1f", (w + d - a) * 1000 }')")
done
echo "reaction idle (ms, 1 ms watcher): ${reactions[*]}"
[ "$(last_state | cut -d' ' -f2)" = 1 ] || fail "the supply dropped while the paddle keyed: DTR RTS = $(last_state)"

file_exit
[ "$(last_state | cut -d' ' -f1-2)" = "0 0" ] || fail "after File > Exit: DTR RTS = $(last_state)"
# Killed outright while the dit is held and dots are keyed: the guard puts both lines at rest,
# the supply with them.
lines_rest() { [ "$(last_state | cut -d' ' -f1-2)" = "0 0" ]; }
start_program
wait_operator_window
wait_quiet
[ "$(last_state | cut -d' ' -f1-2)" = "0 1" ] || fail "second start, idle: DTR RTS = $(last_state)"
from=$(lines_now)
done_before=$(presses)
press "dcd 1"
wait_presses $((done_before + 1))
wait_changes 2 "$from" 4 5 "the dit held"
program=$(pgrep -P "$app" | head -n 1)
[ -n "$program" ] || fail "the program runs in no process of its own"
kill -KILL "$program"
wait_until 1 lines_rest || fail "SIGKILL with the dit held: DTR RTS = $(last_state)"
echo "SIGKILL with the dit held: both lines at rest"
done_before=$(presses)
press "dcd 0"
wait_presses $((done_before + 1))

press restore
for _ in $(seq 100); do grep -q '^restored' "$work/press.out" && break; sleep 0.02; done
status=$(grep '^restored' "$work/press.out" | cut -d' ' -f2)
[ -n "$status" ] || fail "the port was not restored"
[ $((status & 0x8000)) -eq 0 ] || fail "loopback still on after the restore (status $status)"
echo "PASS (paddle)"
