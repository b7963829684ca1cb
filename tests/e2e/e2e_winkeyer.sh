#!/usr/bin/env bash
# End to end with a real WinKeyer host: the built program in a temporary folder under Xvfb with
# its WinKeyer port on (the link "winkeyer" in its folder), Debian's fldigi started with a
# settings folder of its own and its WinKeyer connected to that link through its configuration
# dialog (xdotool), then driven by its XML-RPC interface: a text sent in CW at the speed fldigi
# commands, and fldigi's abort. The RTS keying line is watched on the first UART (/dev/ttyS0) by
# a separate process and read back as text (line_decode).
#
# Usage: e2e_winkeyer.sh VUZaz line_probe
# Exit 77: skipped (no fldigi, python3, Xvfb, xdotool or readable UART).
#
# fldigi writes one character at a time on its own clock, with a 4-unit silence of its own for a
# word space (it never sends a space byte): the text comes back with each of its word spaces
# only if every character starts at once and is keyed at exactly the commanded speed. Its abort
# sends nothing (no clear-buffer): it stops writing, so the character handed over is keyed out
# and nothing after it.
set -u
vuzaz=$1
probe=$2
here=$(dirname "$0")
for tool in fldigi python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
source "$here/e2e_lib.sh"
e2e_begin winkeyer "$vuzaz" "$probe"

wpm=${E2E_WINKEYER_WPM:-24}
link=$work/winkeyer
crlf one one RTS >"$work/TYLOcwport.cfg"
crlf EE "" "" "" "" "" CQ "" "" "" "" "" QZ5XUV 20 400 >"$work/TYLOcw.cfg"
crlf '[WinKeyer]' 'Enabled=1' >"$work/dadUzada.ini"

# fldigi's own settings folder: a station call (without one it opens its set-up wizard), CW at
# $wpm, its WinKeyer on the link at $wpm. Its servers on ports of the run's own.
fl_dir=$work/fldigi
mkdir -p "$fl_dir"
rpc_port=$(free_udp_port)
arq_port=$(free_udp_port)
cat >"$fl_dir/fldigi_def.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<FLDIGI_DEFS>
<MYCALL>QZ5XUV</MYCALL>
<CWSPEED>$wpm</CWSPEED>
<CWDEFSPEED>$wpm</CWDEFSPEED>
</FLDIGI_DEFS>
XML
printf '; FLTK preferences file format 1.0\n; vendor: w1hkj.com\n; application: fldigi\n\n[.]\n\n' \
  >"$fl_dir/fldigi.prefs"
printf 'WK_serial_port_name:%s\nWK_speed_wpm:%s\nWK_cmd_wpm:%s\n' "$link" "$wpm" "$wpm" \
  >>"$fl_dir/fldigi.prefs"

rpc() { python3 "$here/fldigi_rpc.py" "$rpc_port" "$@"; }

start_fldigi() {
  (cd "$fl_dir" && exec fldigi --config-dir "$fl_dir" --xmlrpc-server-address 127.0.0.1 \
    --xmlrpc-server-port "$rpc_port" --arq-server-address 127.0.0.1 \
    --arq-server-port "$arq_port" >"$work/fldigi.log" 2>&1) &
  fl=$!
  pids+=("$fl")
  rpc ready 60 || fail "fldigi's XML-RPC interface did not answer"
  rpc call modem.set_by_name CW >/dev/null || fail "fldigi did not take the CW modem"
  fl_win=$(xdotool search --sync --onlyvisible --name '^fldigi ver' | head -n 1)
  [ -n "$fl_win" ] || fail "fldigi's window did not appear"
}

# The windows of fldigi on the screen (its menus and list pop-ups are windows of their own).
fl_windows() { xdotool search --onlyvisible --pid "$fl" 2>/dev/null | sort; }
fl_windows_beyond() { [ "$(fl_windows | wc -l)" -gt "$1" ]; }
at() { # WINDOW X Y: a click at X Y inside WINDOW
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}
# The link held open by fldigi: its slave among fldigi's open files.
fldigi_holds_link() {
  local slave
  slave=$(readlink -f "$link") || return 1
  ls -l "/proc/$fl/fd" 2>/dev/null | grep -q -- "-> $slave\$"
}

# Configure > Config Dialog > Modem > CW > WinKeyer, the link chosen from its port list (it is
# there: fldigi adds the stored port name to the ports it found), Connect. Coordinates are
# inside fldigi's windows (no window manager moves them). Connected once its receive pane says
# so, after the echo test and host open.
connect_fldigi_winkeyer() {
  local n before dialog popup X Y WIDTH HEIGHT SCREEN WINDOW
  n=$(fl_windows | wc -l)
  at "$fl_win" 143 10
  wait_until 5 fl_windows_beyond "$n" || fail "fldigi's Configure menu did not open"
  at "$fl_win" 170 32
  dialog=$(xdotool search --sync --onlyvisible --name '^Fldigi configuration$' | head -n 1)
  [ -n "$dialog" ] || fail "fldigi's configuration dialog did not open"
  at "$dialog" 34 93  # Modem
  at "$dialog" 45 109 # CW
  at "$dialog" 94 205 # WinKeyer
  # Typed into the port field and entered, the link joins the port list (sorted: after the
  # /dev ports, before "NONE"); only a choice from the list sets the port.
  at "$dialog" 460 42
  xdotool key ctrl+a type --delay 5 "$link"
  xdotool key Return
  before=$(fl_windows)
  at "$dialog" 666 42 # the port list
  wait_until 5 fl_windows_beyond "$(wc -l <<<"$before")" ||
    fail "fldigi's WinKeyer port list did not open"
  popup=$(comm -13 <(echo "$before") <(fl_windows) | tail -n 1)
  eval "$(xdotool getwindowgeometry --shell "$popup")"
  # Rows of 15 pixels from 64 below the dialog's top; the link is the last row but one.
  at "$dialog" 330 $((64 + 15 * ((HEIGHT - 4) / 15 - 2)))
  at "$dialog" 744 42 # Connect
  wait_until 10 fldigi_holds_link || fail "fldigi did not open the link"
  rpc rx-has "Connected to Winkeyer" 15 ||
    fail "fldigi did not connect its WinKeyer: $(tail -n 5 "$work/fldigi.log")"
  at "$dialog" 718 365 # Close
}

start_program
wait_operator_window
wait_until 10 test -L "$link" || fail "no link at $link"
start_fldigi
connect_fldigi_winkeyer
echo "fldigi: WinKeyer connected on $link"
wait_quiet 500 10

# A text at the speed fldigi commands, every word space kept; fldigi ends it itself (^r).
text="CQ CQ DE QZ5XUV QZ5XUV K"
from=$(lines_now)
rpc call text.clear_tx >/dev/null
rpc call text.add_tx "$text^r" >/dev/null || fail "fldigi took no text"
rpc call main.tx >/dev/null || fail "fldigi did not start sending"
keyed_wpm=$wpm
wait_sent "$from" $((10 * 1200 / wpm)) 60 "fldigi's text"
expect_keyed 3 0 "$from" "$text" "fldigi's text"
awk -v u="$keyed_unit" -v w="$wpm" 'BEGIN { e = 1200 / w; exit !(u > 0.93 * e && u < 1.07 * e) }' ||
  fail "fldigi's text: unit $keyed_unit ms, want $(awk -v w="$wpm" 'BEGIN { print 1200 / w }') ms at $wpm wpm"

# fldigi's abort once the fourth character is under way: what was handed over is keyed out and
# nothing after it.
long="PARIS PARIS PARIS PARIS PARIS"
from=$(lines_now)
rpc call text.add_tx "$long" >/dev/null
rpc call main.tx >/dev/null
# P (4), A (2), R (3), then the first key-down of I.
key_downs() { awk -v from="$1" 'NR == from { prev = $3 } NR > from && $3 != prev { if ($3 == 0) n++; prev = $3 } END { print n + 0 }' "$work/lines.log"; }
key_downs_reach() { [ "$(key_downs "$1")" -ge "$2" ]; }
wait_until 30 key_downs_reach "$from" 10 || fail "abort: fldigi's text was not keyed"
at_abort=$(lines_now)
abort_sent=$(date +%s.%N)
rpc call main.abort >/dev/null || fail "fldigi did not take the abort"
decode 3 0 "$from" "$at_abort"
# Characters only: the spacing is the text's check above, this one is what the abort keys.
begun=${keyed_text// /}
begun=${#begun}
wait_quiet 1500 20
decode 3 0 "$from"
echo "abort: keyed \"$keyed_text\" ($keyed_morse), $begun characters begun at the abort"
[ "$keyed_complete" = 1 ] || fail "abort: the last character was cut short ($keyed_morse)"
letters=${keyed_text// /}
sent=${long// /}
[ "${sent:0:${#letters}}" = "$letters" ] || fail "abort: keyed \"$keyed_text\", not the start of \"$long\""
after=$((${#letters} - begun))
[ "$after" -le 1 ] || fail "abort: $after characters keyed after the one in progress"
ms=$(awk -v start="$(cat "$work/lines.start")" -v sent="$abort_sent" \
  '{ last = $1 } END { printf "%.0f", (last + start - sent) * 1000 }' "$work/lines.log")
echo "abort: last key-up $ms ms after the abort was sent"

file_exit
echo "PASS (winkeyer)"
