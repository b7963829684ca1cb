# Sourced by the scripts that run the real program: starts an X server of its own, adds its
# process to the array `pids`, exports DISPLAY and XVFB_PID, and returns once the server answers;
# returns 1, with the server's own words on standard output, where none would start.
#
# The server picks a free display itself (-displayfd) rather than a guessed number, so it never
# meets another run's server or a stale lock. It does not reset when its last client goes
# (-noreset): a reset between the readiness check and the program's first connection, or the
# accessibility bus launcher's, closes the door on a client for a moment. Its messages go to
# $XVFB_LOG, which the failure reports show.
start_xvfb() {
  local dir=${work:-/tmp} try n
  XVFB_LOG=$dir/xvfb.log
  unset QT_QPA_PLATFORM
  for try in 1 2 3; do
    : >"$dir/xvfb.display"
    Xvfb -displayfd 3 -noreset -screen 0 800x600x24 -nolisten tcp \
      3>"$dir/xvfb.display" >>"$XVFB_LOG" 2>&1 &
    XVFB_PID=$!
    pids+=("$XVFB_PID")
    for n in $(seq 100); do
      [ -s "$dir/xvfb.display" ] && break
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$dir/xvfb.display" ]; then
      export DISPLAY=":$(tr -dc 0-9 <"$dir/xvfb.display")" XVFB_PID
      for n in $(seq 50); do
        kill -0 "$XVFB_PID" 2>/dev/null || break
        xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        sleep 0.1
      done
    fi
    echo "the X server (try $try) did not come up" >>"$XVFB_LOG"
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
  done
  echo "no X server would start:"
  tail -n 20 "$XVFB_LOG"
  return 1
}

# One line on the X server for a failure report: whether it still runs, and its last words.
xvfb_report() {
  if kill -0 "${XVFB_PID:-0}" 2>/dev/null; then
    echo "--- X server $DISPLAY (process $XVFB_PID) still runs"
  else
    echo "--- X server ${DISPLAY:-?} (process ${XVFB_PID:-?}) has ended"
  fi
  tail -n 10 "${XVFB_LOG:-/dev/null}" 2>/dev/null
}
