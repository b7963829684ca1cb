#!/usr/bin/env bash
# End-to-end network keying: the built program in a temporary folder under Xvfb with network
# keying on, a client sending datagrams to 127.0.0.1 as a logger does (bash's /dev/udp), the RTS
# keying line watched on the first UART (/dev/ttyS0) by a separate process.
#
# Usage: e2e_network.sh VUZaz line_probe
# Exit 77: skipped (no Xvfb, xdotool or readable UART).
#
# Key down is the keying line cleared (0), key up the line set (1). The watched line is read
# back as text (line_decode) and compared with the text sent; each text is sent after an "ESC h"
# request, and its answer, sent once the text has been keyed, is awaited.
set -u
vuzaz=$1
probe=$2
source "$(dirname "$0")/e2e_lib.sh"
e2e_begin network "$vuzaz" "$probe"

port=$(free_udp_port)
send() { printf '%s' "$1" >"/dev/udp/127.0.0.1/$port"; } # one datagram; ESC is $'\e'

crlf one one RTS >"$work/TYLOcwport.cfg"
crlf EE "" "" "" "" "" CQ "" "" "" "" "" QZ5XUV 20 400 >"$work/TYLOcw.cfg"
crlf '; rig 2' '[NetworkKeying]' 'Enabled=1' "Port=$port" >"$work/dadUzada.ini"

# Sends the datagrams (REQUEST first, if any, then an "ESC h" and the text), waits for the answer
# that the text has been keyed and for the line to rest, and checks that the line keyed TEXT and
# nothing after it; sets `unit` to the unit in milliseconds.
keys() { # TEXT-SENT EXPECTED-TEXT [REQUEST]
  local from shown datagrams=()
  from=$(lines_now)
  shown=$(printf '%q' "$1")
  [ -n "${3:-}" ] && datagrams+=("$3")
  datagrams+=($'\e'hkeyed "$1")
  ask 10 "${datagrams[@]}"
  [ "$answer" = hkeyed ] || fail "sent $shown: answered \"$answer\", want \"hkeyed\""
  wait_level 3 1 2 "sent $shown: the line did not end at key up"
  # Nothing is keyed after the text: the line stays up for longer than a word space (7 units).
  decode 3 0 "$from"
  wait_quiet "$(awk -v u="$keyed_unit" 'BEGIN { printf "%d", 10 * u }')" 10
  expect_keyed 3 0 "$from" "$2" "sent $shown"
  unit=$keyed_unit
}
key_downs_reach() { # FROM N: key-downs (RTS cleared) after log line FROM
  [ "$(awk -v from="$1" 'NR == from { prev = $3 } NR > from && $3 != prev { if ($3 == 0) n++; prev = $3 } END { print n + 0 }' "$work/lines.log")" -ge "$2" ]
}
ratio_between() { # A B LOW HIGH: A/B within LOW..HIGH
  awk -v a="$1" -v b="$2" -v lo="$3" -v hi="$4" 'BEGIN { r = a / b; exit !(r >= lo && r <= hi) }'
}

start_program

# Nothing from the network keys into the start-up calibration: the text sent during it is lost
# (the program listens only once it is over). It is sent once the calibration keys, before the
# operator window shows.
wait_changes 3 1 4 120 "the start-up calibration"
kill -0 "$app" 2>/dev/null || fail "the program ended during start-up"
window_shown '^vuzAZ$' && fail "the calibration was over before the text could be sent"
send "EEEEEEEE"
win=$(timeout 300 xdotool search --sync --onlyvisible --name '^vuzAZ$' | head -n 1)
[ -n "$win" ] || fail "the operator window did not appear"
# Once the calibration is over, nothing more is keyed: the eight letters would follow within a
# word space. The line stays up for a second.
wait_quiet 1000 10
# The calibration's test text alone; the port's open may add a blip (a pair of changes).
expect_keyed 3 0 1 "$calibration_text" "start-up" -- --blip 5
# The blip, if any, and nothing else: the calibration makes 280 changes, the letters would add 16.
calibration=$(changes 3)
echo "start-up: $calibration changes on RTS"
[ "$calibration" -le 282 ] || fail "expected the 280 changes of the calibration alone, saw $calibration"

# Heard on the loopback addresses only.
if command -v ss >/dev/null; then
  heard=$(ss -H -lun "sport = :$port" | awk '{ print $4 }' | sort | tr '\n' ' ')
  echo "listening: $heard"
  for address in $heard; do
    case $address in 127.0.0.1:$port | "[::1]:$port") ;; *) fail "listening on $address" ;; esac
  done
  [[ $heard == *"127.0.0.1:$port"* ]] || fail "not listening on 127.0.0.1:$port"
fi

# A text, upper-cased, at the start speed of 20 wpm.
keys $'te\r\n' TE
u20=$unit
# A speed request: 40 wpm halves the unit.
keys TE TE $'\e'240
ratio_between "$unit" "$u20" 0.4 0.65 || fail "at 40 wpm the unit is $unit ms, at 20 wpm $u20 ms"
# Ten "-" in the text: back to 20 wpm before the letters.
keys "----------TE" TE
ratio_between "$unit" "$u20" 0.8 1.25 || fail "after ten '-' the unit is $unit ms, at 20 wpm $u20 ms"

# An abort while the first dash of "P" is keyed, at WPM: the key goes up within one unit of the
# abort, the rest of the character is dropped and nothing is keyed after it.
abort_in_p() { # WPM
  local wpm=$1 from sent unit_ms ms downs
  unit_ms=$(awk -v u="$u20" -v w="$wpm" 'BEGIN { printf "%.1f", u * 20 / w }')
  from=$(lines_now)
  send $'\e'2"$wpm"
  send "PARIS PARIS PARIS"
  # The first dash of P has begun: its second key-down.
  wait_until 10 key_downs_reach "$from" 2 || fail "abort at $wpm wpm: P was not keyed"
  sent=$(date +%s.%N)
  send $'\e'4
  wait_level 3 1 2 "abort at $wpm wpm: the line did not end at key up"
  # Nothing is keyed after the abort: the line stays up for a second (more than four units).
  wait_quiet 1000 10
  [ "$(last_state | cut -d' ' -f2)" = 1 ] || fail "abort at $wpm wpm: the line did not end at key up"
  # P cut short, and no more: its first elements, the last of them maybe shortened. Read at the
  # speed asked for: two elements of one length tell no unit of their own.
  keyed_wpm=$wpm
  expect_keyed_start_of 3 0 "$from" ".--." "abort at $wpm wpm"
  keyed_wpm=20
  downs=$keyed_downs
  ms=$(awk -v start="$(cat "$work/lines.start")" -v sent="$sent" \
    '{ last = $1 } END { printf "%.0f", (last + start - sent) * 1000 }' "$work/lines.log")
  # A negative figure: the line was up (between two elements) when the abort came, and no
  # key-down followed.
  echo "abort at $wpm wpm: key up $ms ms after the abort (unit $unit_ms ms), $downs key-downs"
  # P has four key-downs; the abort comes in its first dashes.
  [ "$downs" -ge 1 ] && [ "$downs" -le 3 ] ||
    fail "abort at $wpm wpm: $downs key-downs, want P cut short (fewer than its 4)"
  awk -v ms="$ms" -v u="$unit_ms" 'BEGIN { exit !(ms <= 1.2 * u + 50) }' ||
    fail "abort at $wpm wpm: key up $ms ms after the abort, more than one unit ($unit_ms ms)"
}
abort_in_p 20
abort_in_p 5
[ "$(changes 2)" -eq 0 ] || fail "DTR changed with RTS as keying line"

# File > Exit: the line rests at key up, the settings are stored.
file_exit
[ "$(last_state)" = "1 1 0" ] || fail "after the end: DTR RTS HUPCL = $(last_state), want 1 1 0"
grep -q $'^Enabled=1\r$' "$work/dadUzada.ini" && grep -q $'^Port='"$port"$'\r$' "$work/dadUzada.ini" ||
  fail "network keying settings not stored: $(od -An -c "$work/dadUzada.ini" | tr -s ' \n' ' ')"
head -n 1 "$work/dadUzada.ini" | grep -q $'^; rig 2\r$' || fail "the first line of the ini changed"
echo "PASS (network)"
