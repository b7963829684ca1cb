#!/usr/bin/env bash
# End-to-end network keying: the built program in a temporary folder under Xvfb with network
# keying on, a client sending datagrams to 127.0.0.1 as a logger does (bash's /dev/udp), the RTS
# keying line watched on the first UART (/dev/ttyS0) by a separate process.
#
# Usage: e2e_network.sh VUZaz line_probe
# Exit 77: skipped (no Xvfb, xdotool or readable UART).
#
# Key down is the keying line cleared (0), key up the line set (1). The watched line is turned
# back into units (1 down, 0 up) from its first key-down to its last key-up and compared with the
# element strings of the text.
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

# Waits until the lines have not changed for a second.
wait_quiet() {
  local n=-1
  while [ "$(lines_now)" != "$n" ]; do n=$(lines_now); sleep 1; done
}

# The units of TEXT (letters E, T, P only) from the first key-down to the last key-up: a dot is
# "10", a dash "1110", and each character ends with "000".
pattern() {
  local out="" i
  for ((i = 0; i < ${#1}; i++)); do
    case ${1:i:1} in
    E) out+="10000" ;;
    T) out+="1110000" ;;
    P) out+="101110111010000" ;;
    *) echo "pattern: no letter ${1:i:1}" >&2 ;;
    esac
  done
  echo "$out" | sed 's/0*$//'
}

# The RTS line after log line FROM as units, SYMBOLS of them from the first change to the last:
# prints the units ("1" down, "0" up) and the unit in milliseconds.
elements() {
  awk -v from="$1" -v symbols="$2" '
    BEGIN { n = 0 }
    NR == from { prev = $3 }
    NR > from && $3 != prev { t[n] = $1; v[n] = $3; n++; prev = $3 }
    END {
      if (n < 2) { print "none 0"; exit }
      u = (t[n - 1] - t[0]) / symbols
      s = ""
      for (i = 0; i < n - 1; i++) {
        k = int((t[i + 1] - t[i]) / u + 0.5)
        for (j = 0; j < k; j++) s = s (v[i] == 0 ? "1" : "0")
      }
      printf "%s %.1f\n", s, u * 1000
    }' "$work/lines.log"
}

# Sends the datagrams (after REQUESTS, if any), waits until the line is quiet and checks that the
# line keyed TEXT; sets `unit` to the unit in milliseconds.
keys() { # TEXT-SENT EXPECTED-LETTERS [REQUEST]
  local from want got
  from=$(lines_now)
  [ -n "${3:-}" ] && send "$3"
  send "$1"
  sleep 1
  wait_quiet
  want=$(pattern "$2")
  read -r got unit < <(elements "$from" "${#want}")
  local shown
  shown=$(printf '%q' "$1")
  echo "sent $shown: units $got, unit $unit ms"
  [ "$got" = "$want" ] || fail "sent $shown: the line keyed $got, want $want ($2)"
  [ "$(last_state | cut -d' ' -f2)" = 1 ] || fail "sent $shown: the line did not end at key up"
}
ratio_between() { # A B LOW HIGH: A/B within LOW..HIGH
  awk -v a="$1" -v b="$2" -v lo="$3" -v hi="$4" 'BEGIN { r = a / b; exit !(r >= lo && r <= hi) }'
}

start_program

# Nothing from the network keys into the start-up calibration: the text sent during it is lost.
sleep 5
kill -0 "$app" 2>/dev/null || fail "the program ended during start-up"
send "EEEEEEEE"
win=$(timeout 300 xdotool search --sync --onlyvisible --name '^vuzAZ$' | head -n 1)
[ -n "$win" ] || fail "the operator window did not appear"
sleep 0.5
# The calibration makes 280 changes; the port's open may add a pair. The eight letters sent
# meanwhile would add 16.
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
  send $'\e'2"$wpm"
  sleep 0.5
  unit_ms=$(awk -v u="$u20" -v w="$wpm" 'BEGIN { printf "%.1f", u * 20 / w }')
  from=$(lines_now)
  send "PARIS PARIS PARIS"
  sleep "$(awk -v u="$unit_ms" 'BEGIN { printf "%.3f", 3.5 * u / 1000 }')"
  sent=$(date +%s.%N)
  send $'\e'4
  sleep 1
  wait_quiet
  [ "$(last_state | cut -d' ' -f2)" = 1 ] || fail "abort at $wpm wpm: the line did not end at key up"
  # Key-downs from the start of the text on.
  downs=$(awk -v from="$from" 'NR == from { prev = $3 } NR > from && $3 != prev { if ($3 == 0) n++; prev = $3 } END { print n + 0 }' "$work/lines.log")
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
