# Sourced by the scripts that run the real program: starts an X server of its own on a free-ish
# display, adds its process to the array `pids` and exports DISPLAY; returns once it answers.
start_xvfb() {
  local display=":$((200 + RANDOM % 500))"
  Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=$display
  unset QT_QPA_PLATFORM
  for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
}
