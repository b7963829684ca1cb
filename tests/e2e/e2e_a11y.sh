#!/usr/bin/env bash
# End-to-end through the accessibility tree: the built program under Xvfb with a session bus and
# an accessibility bus of its own, found in the AT-SPI tree and driven there as a screen reader
# drives it (tests/e2e/a11y_drive.py): the roles, values and states of its controls read back
# (spin buttons with values, TUNE checked while it holds, combo values, the status bar), every
# menu item run once, the boxes closed, network keying switched on and off, the calibration
# keyed, File > Exit. Where Orca is installed (packages orca, speech-dispatcher, pulseaudio), Orca
# runs beside it, speaking through speech-dispatcher into a sound server of the run's own (a null
# sink), and the drive reads Orca's log: what the program says is spoken, the focus left where
# it was. Without those packages that part is left out and said so.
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

# Orca with a home, a runtime folder, a sound server and a speech-dispatcher of its own. Its debug
# log is written line by line (Orca's own buffers it until Orca ends), so that the drive reads
# what Orca says as it says it. Sets orca_log to the log's path, or leaves it empty where Orca
# could not start; its processes join `pids`, which the cleanup ends.
start_orca() {
  local home=$work/orca n
  mkdir -p "$home/run" "$home/speechd" "$home/speechd-log"
  (
    export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/config
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
      -L "module-null-sink sink_name=orca_null" -L module-native-protocol-unix \
      >"$home/pulse.log" 2>&1 3>&- &
    echo $! >"$home/pulse.pid"
    for n in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    printf '%s\n' 'LogLevel 3' "LogDir \"$home/speechd-log\"" 'AudioOutputMethod "pulse"' \
      'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"' 'DefaultModule espeak-ng' \
      'Timeout 0' >"$home/speechd/speechd.conf"
    # It leaves the process it was started as: its own pid file names it, and it ends by itself
    # a few seconds after Orca, its one client, has gone.
    speech-dispatcher -C "$home/speechd" -t 3 -s >"$home/speechd.log" 2>&1 3>&- &
    for n in $(seq 50); do [ -S "$home/run/speech-dispatcher/speechd.sock" ] && break; sleep 0.1; done
    cat "$home"/run/speech-dispatcher/pid/*.pid >"$home/speechd.pid" 2>/dev/null
    "$python" -c '
import builtins, runpy, sys
log = sys.argv[1]
plain_open = builtins.open
def line_buffered(file, mode="r", *args, **kwargs):
    if file == log and not args and "buffering" not in kwargs:
        kwargs["buffering"] = 1
    return plain_open(file, mode, *args, **kwargs)
builtins.open = line_buffered
sys.argv = ["orca", "--debug-file=" + log]
runpy.run_path("/usr/bin/orca", run_name="__main__")
' "$home/orca.log" >"$home/orca.out" 2>&1 3>&- &
    echo $! >"$home/orca.pid"
  )
  for f in pulse speechd orca; do [ -s "$home/$f.pid" ] && pids+=("$(cat "$home/$f.pid")"); done
  for n in $(seq 150); do
    grep -q "SPEECH OUTPUT: 'Screen reader on" "$home/orca.log" 2>/dev/null && break
    sleep 0.2
  done
  if grep -q "SPEECH OUTPUT: 'Screen reader on" "$home/orca.log" 2>/dev/null; then
    orca_log=$home/orca.log
  else
    echo "Orca did not start: $(tail -n 3 "$home/orca.out" | tr '\n' ' ')" >&2
  fi
}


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
expect_keyed 3 0 1 "$calibration_text" "start-up calibration"
[ "$calibration" -eq 280 ] || fail "expected the 280 changes of the calibration, saw $calibration"
# The calibration is over: the line rests.
wait_quiet 500 10

# Orca comes once the start-up calibration is over: its questions to the program, answered
# between two characters, would lengthen the calibration (seen once: 729 changes for 280).
orca_log=
if command -v orca >/dev/null && command -v speech-dispatcher >/dev/null &&
  command -v pulseaudio >/dev/null && command -v pactl >/dev/null; then
  orca_started=$(date +%s.%N)
  start_orca
  [ -n "$orca_log" ] &&
    echo "Orca speaks, started in $(awk -v a="$orca_started" -v b="$(date +%s.%N)" \
      'BEGIN { printf "%.1f", b - a }') s"
else
  echo "no screen reader: orca, speech-dispatcher or pulseaudio is not installed (what Orca says is not checked)"
fi
export ORCA_LOG=$orca_log

timeout 400 "$python" "$here/a11y_drive.py" "$work" "$port" "$work/keyer-port" ||
  fail "driving the program through its accessibility tree"

wait_until 10 program_ended || fail "the program did not end after File > Exit"
# The lines stay where the program left them.
wait_quiet 1000 5
[ "$(last_state)" = "1 1 0" ] || fail "after the end: DTR RTS HUPCL = $(last_state), want 1 1 0"
grep -q $'^Port='"$work/keyer-port"$'\r$' "$work/dadUzada.ini" ||
  fail "the port in force was not kept: $(od -An -c "$work/dadUzada.ini" | tr -s ' \n' ' ')"
[ "$(changes 2)" -eq 0 ] || fail "DTR changed with RTS as keying line"
echo "PASS (a11y)"
