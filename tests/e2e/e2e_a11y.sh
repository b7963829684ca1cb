#!/usr/bin/env bash
# End-to-end through the accessibility tree: the built program under Xvfb with a session bus and
# an accessibility bus of its own, found in the AT-SPI tree and driven there as a screen reader
# drives it (tests/e2e/a11y_drive.py): the roles, values and states of its controls read back
# (spin buttons with values, TUNE checked while it holds, combo values, the status bar), every
# menu item run once, the boxes closed, network keying switched on and off, the calibration
# keyed, File > Exit.
# Its RTS keying line is watched on the first UART (/dev/ttyS0); the serial settings name the UART
# by a symbolic link that no port list shows.
#
# Usage: e2e_a11y.sh VUZaz line_probe
# Exit 77: skipped (no Xvfb, xdotool, readable UART, dbus-run-session, AT-SPI bus or pyatspi).
set -u
here=$(dirname "$0")
vuzaz=$1
probe=$2
launcher=/usr/libexec/at-spi-bus-launcher
python=/usr/bin/python3

if [ -z "${VUZAZ_E2E_OWN_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "SKIP: dbus-run-session is not installed"; exit 77; }
  [ -x "$launcher" ] || { echo "SKIP: at-spi-bus-launcher is not installed"; exit 77; }
  "$python" -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }
  # A session bus of its own, so that no desktop's bus and no other test sees this program.
  VUZAZ_E2E_OWN_BUS=1 exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'fd limit' >&2)
fi

source "$here/e2e_lib.sh"
e2e_begin a11y "$vuzaz" "$probe"

"$launcher" --launch-immediately >/dev/null 2>&1 &
pids+=($!)
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

port=$(free_udp_port)
ln -s /dev/ttyS0 "$work/keyer-port"
crlf one one RTS >"$work/TYLOcwport.cfg"
crlf EE "" "" "" "" "" CQ "" "" "" "" "" QZ5XUV 20 400 >"$work/TYLOcw.cfg"
crlf '[ComPort1]' "Port=$work/keyer-port" '[NetworkKeying]' 'Enabled=0' "Port=$port" \
  >"$work/dadUzada.ini"

start_program
win=$(timeout 300 xdotool search --sync --onlyvisible --name '^vuzAZ$' | head -n 1)
[ -n "$win" ] || fail "the operator window did not appear"
calibration=$(changes 3)
echo "start-up: $calibration changes on RTS"
[ "$calibration" -eq 280 ] || fail "expected the 280 changes of the calibration, saw $calibration"
sleep 1

timeout 400 "$python" "$here/a11y_drive.py" "$work" "$port" "$work/keyer-port" ||
  fail "driving the program through its accessibility tree"

for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not end after File > Exit"
sleep 1
[ "$(last_state)" = "1 1 0" ] || fail "after the end: DTR RTS HUPCL = $(last_state), want 1 1 0"
grep -q $'^Port='"$work/keyer-port"$'\r$' "$work/dadUzada.ini" ||
  fail "the port in force was not kept: $(od -An -c "$work/dadUzada.ini" | tr -s ' \n' ' ')"
[ "$(changes 2)" -eq 0 ] || fail "DTR changed with RTS as keying line"
echo "PASS (a11y)"
