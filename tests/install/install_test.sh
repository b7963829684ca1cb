#!/usr/bin/env bash
# Install for one operator, as the README says, into the ~/.local of a temporary home (whose name
# has a space, as some homes do), then:
#   - an install that the operator could not write is refused, naming the per-user line;
#   - the files are at their places, the command is a link to the program;
#   - the desktop entry, the AppStream metadata and the manual page pass the desktop's own
#     checks, `man vuzaz` finds the page through PATH as a desktop session sets it, and the icons
#     load as pictures (the 48x48 one being the rendering of the scalable one);
#   - the program started through the desktop entry's own Exec line, without a terminal, from
#     another folder, with a port that does not exist: its boxes are shown, it runs in a session
#     of its own, and after Ctrl+S and an end signal its three settings files are beside the
#     installed program, not in bin/, not in the folder it was started from, not in the build;
#   - a second install over them leaves them byte for byte and brings the new program;
#   - the uninstall removes what the install put there and nothing else.
#
# Usage: install_test.sh CMAKE BUILD-DIR SOURCE-DIR VUZaz image_check
# Exit 77: skipped (a tool missing). The build's install_manifest.txt is put back afterwards.
set -u
cmake=$1
build=$2
source_dir=$3
vuzaz=$4
image_check=$5

for tool in desktop-file-validate appstreamcli man groff rsvg-convert Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
chmod 755 "$work"
home="$work/home of operator"
prefix="$home/.local"
mkdir -p "$home" "$work/elsewhere"
export HOME=$home
pids=()
manifest="$build/install_manifest.txt"
[ -e "$manifest" ] && cp -p "$manifest" "$work/manifest.saved"

cleanup() {
  # The stand-in ends the program in order; then the X server goes.
  [ -s "$work/launcher" ] && pkill -TERM -P "$(cat "$work/launcher")" 2>/dev/null && sleep 1
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  if [ -e "$work/manifest.saved" ]; then cp -p "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for log in install program; do
    [ -s "$work/$log.log" ] && { echo "--- $log output"; tail -n 20 "$work/$log.log"; }
  done
  exit 1
}

install_to() { "$cmake" --install "$build" --prefix "$1" >"$work/install.log" 2>&1; }

program="$prefix/lib/vuzaz/VUZaz"
command="$prefix/bin/vuzaz"
entry="$prefix/share/applications/vuzaz.desktop"
svg="$prefix/share/icons/hicolor/scalable/apps/vuzaz.svg"
png="$prefix/share/icons/hicolor/48x48/apps/vuzaz.png"
metainfo="$prefix/share/metainfo/vuzaz.metainfo.xml"
page="$prefix/share/man/man1/vuzaz.1"
settings=(TYLOcw.cfg TYLOcwport.cfg dadUzada.ini)

# --- Refused: a folder the operator cannot write. As root, any prefix outside root's home; as
# anybody, a folder that this user cannot write.
refused() { # PREFIX WHY
  install_to "$1" && fail "$2: the install into $1 went through"
  grep -q -- "--prefix ~/.local" "$work/install.log" || fail "$2: the refusal does not name the per-user line"
  [ -e "$1" ] && fail "$2: the refused install left $1 behind"
  echo "refused ($2)"
}
if [ "$(id -u)" = 0 ]; then
  refused "$work/system" "root, outside its home"
  # sudo into an operator's home: the folders there are the operator's.
  mkdir "$home/operator's"
  chown 65534 "$home/operator's"
  refused "$home/operator's/.local" "root, into a folder of another user"
  rmdir "$home/operator's"
fi
mkdir "$work/locked"
chmod 555 "$work/locked"
if ! touch "$work/locked/probe" 2>/dev/null; then
  refused "$work/locked/usr" "a folder this user cannot write"
fi

# --- The install.
install_to "$prefix" || fail "the install failed"
for f in "$program" "$entry" "$svg" "$png" "$metainfo" "$page"; do
  [ -f "$f" ] || fail "not installed: $f"
done
[ -L "$command" ] || fail "$command is not a link"
[ "$(readlink -f "$command")" = "$(readlink -f "$program")" ] || fail "$command leads to $(readlink -f "$command")"
cmp -s "$program" "$vuzaz" || fail "the installed program is not the built one"
for f in "${settings[@]}"; do
  [ -e "$prefix/lib/vuzaz/$f" ] && fail "the install put a settings file in place: $f"
done

# --- The desktop's checks.
desktop-file-validate "$entry" || fail "desktop-file-validate: $entry"
for line in "Type=Application" "Name=vuzAZ" "GenericName=Morse keyer" "Icon=vuzaz" \
  "Terminal=false" "Categories=Network;HamRadio;"; do
  grep -qxF "$line" "$entry" || fail "the desktop entry lacks $line"
done
grep -q '^Comment=.' "$entry" || fail "the desktop entry has no comment"
# The identifier follows the name of the desktop entry, vuzaz: the project has no domain name
# for the reverse-domain form that the validator asks for.
appstreamcli validate --no-net --override cid-desktopapp-is-not-rdns=info "$metainfo" \
  >"$work/appstream.log" 2>&1 || fail "appstreamcli validate: $(cat "$work/appstream.log")"

warnings=$(groff -ww -z -man "$page" 2>&1) && [ -z "$warnings" ] || fail "groff: $warnings"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$work/page.txt") && [ -z "$warnings" ] ||
  fail "man --warnings: $warnings"
for heading in "START-UP CALIBRATION" "FIRST START" WIRING "SERIAL PORT" "KEYING PRIORITY" \
  "NETWORK KEYING" "EXIT STATUS" FILES LIMITS; do
  grep -qx "$heading" "$work/page.txt" || fail "the manual page has no section $heading"
done
# A desktop session sets no MANPATH and puts ~/.local/bin on PATH; man finds the page from there.
found=$(env -u MANPATH PATH="$prefix/bin:/usr/bin:/bin" man -w vuzaz 2>&1)
[ "$found" = "$page" ] || fail "man -w vuzaz gives '$found', want $page"

[ "$("$image_check" "$png")" = 48x48 ] || fail "$png is not a 48x48 picture"
rsvg-convert --width 48 --height 48 "$svg" --output "$work/rendered.png" || fail "the SVG icon does not render"
"$image_check" "$work/rendered.png" "$png" >/dev/null || fail "the 48x48 icon is not the rendering of the SVG icon"
echo "installed; desktop entry, metadata, manual page and icons pass"

# --- The program started as the desktop starts it: the Exec line (field codes, which it has
# none of, dropped; its quoting is a shell's), no terminal, standard output nowhere to be seen,
# another working folder. The port does not exist, so the UART is never touched.
printf '%s\r\n' '[ComPort1]' 'Port=ttyNONE' >"$prefix/lib/vuzaz/dadUzada.ini"
exec_line=$(sed -n 's/^Exec=//p' "$entry" | sed 's/%[a-zA-Z]//g')
[ -n "$exec_line" ] || fail "the desktop entry has no Exec line"
build_app_files=$(ls "$(dirname "$vuzaz")")

source "$source_dir/tests/e2e/xvfb.sh"
start_xvfb || fail "no X server would start"
(cd "$work/elsewhere" &&
  exec setsid sh -c 'echo $$ >"$3"; eval "$1"; echo $? >"$2"' launcher "$exec_line" \
    "$work/status" "$work/launcher" </dev/null >"$work/program.log" 2>&1) &
pids+=($!)

# Two boxes for the port, one for the missing keyer settings file; each is closed with Return.
boxes=0
for _ in 1 2 3; do
  box=$(timeout 30 xdotool search --sync --onlyvisible --name '^VUZaz$' | head -n 1)
  [ -n "$box" ] || break
  boxes=$((boxes + 1))
  sleep 0.5
  xdotool key Return # the box has the keyboard focus
  for _ in $(seq 50); do xdotool getwindowname "$box" >/dev/null 2>&1 || break; sleep 0.1; done
  sleep 0.3
done
[ "$boxes" = 3 ] || fail "saw $boxes of the 3 start-up boxes"

# The started process stays as the stand-in; the program is its child, in a session of its own.
stand_in=$(pgrep -P "$(cat "$work/launcher")" | head -n 1)
[ -n "$stand_in" ] || fail "nothing runs under the launcher"
prog=$(pgrep -P "$stand_in" | head -n 1)
[ -n "$prog" ] && [ "$(ps -o sid= -p "$prog" | tr -d ' ')" = "$prog" ] ||
  fail "the program does not run in a session of its own"
[ "$(readlink -f "/proc/$prog/exe")" = "$(readlink -f "$program")" ] || fail "the program runs from $(readlink -f "/proc/$prog/exe")"

win=$(timeout 300 xdotool search --sync --onlyvisible --name '^vuzAZ$' | head -n 1)
[ -n "$win" ] || fail "the operator window did not appear"
# The desktop ties the window to its entry (and icon) through the window's class.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
xdotool search --onlyvisible --class "^$wm_class\$" | grep -qx "$win" ||
  fail "the operator window's class is not StartupWMClass=$wm_class"
sleep 0.5
# A click into the keyboard line (below the menu bar, whose height is the window's less 260)
# gives the window the keyboard; Ctrl+S saves the keyer settings.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 200)) $((Y + HEIGHT - 260 + 40)) click 1
sleep 0.3
xdotool key ctrl+s
for _ in $(seq 50); do [ -e "$prefix/lib/vuzaz/TYLOcw.cfg" ] && break; sleep 0.1; done
kill -TERM "$stand_in"
for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.1; done
[ "$(cat "$work/status" 2>/dev/null)" = 143 ] || fail "ended with status $(cat "$work/status" 2>/dev/null), want 143 (SIGTERM)"

for f in "${settings[@]}"; do
  [ -f "$prefix/lib/vuzaz/$f" ] || fail "$f is not beside the installed program"
  [ -e "$prefix/bin/$f" ] && fail "$f was written in bin/"
  [ -e "$work/elsewhere/$f" ] && fail "$f was written in the folder the program was started from"
done
[ "$(ls "$(dirname "$vuzaz")")" = "$build_app_files" ] || fail "files appeared in the build's program folder"
[ "$(wc -l <"$prefix/lib/vuzaz/TYLOcw.cfg")" -eq 15 ] || fail "TYLOcw.cfg is not the keyer settings file"
grep -q $'^Port=ttyNONE\r$' "$prefix/lib/vuzaz/dadUzada.ini" &&
  grep -q $'^BaudRate=' "$prefix/lib/vuzaz/dadUzada.ini" || fail "dadUzada.ini was not stored at the end"
echo "started from the desktop entry: $boxes boxes, own session, status 143, settings beside the program"

# --- An update: the install again over the settings files and an older program.
for f in "${settings[@]}"; do cp -p "$prefix/lib/vuzaz/$f" "$work/$f.before"; done
printf 'older program\n' >"$program"
touch "$prefix/share/applications/other.desktop"
install_to "$prefix" || fail "the second install failed"
for f in "${settings[@]}"; do
  cmp -s "$prefix/lib/vuzaz/$f" "$work/$f.before" || fail "the second install changed $f"
done
cmp -s "$program" "$vuzaz" || fail "the second install did not bring the new program"
echo "installed again: settings files unchanged, program replaced"

# --- The uninstall.
"$cmake" --build "$build" --target uninstall >"$work/install.log" 2>&1 || fail "the uninstall failed"
for f in "$program" "$entry" "$svg" "$png" "$metainfo" "$page"; do
  [ -e "$f" ] && fail "the uninstall left $f"
done
[ -L "$command" ] && fail "the uninstall left $command"
for f in "${settings[@]}"; do
  cmp -s "$prefix/lib/vuzaz/$f" "$work/$f.before" || fail "the uninstall touched $f"
done
[ -e "$prefix/share/applications/other.desktop" ] || fail "the uninstall removed a file it did not install"
grep -q "TYLOcw.cfg" "$work/install.log" || fail "the uninstall does not name the settings files it kept"
# Once the operator has removed the settings files, the program's folder goes too.
rm "$prefix/lib/vuzaz/"*
"$cmake" --build "$build" --target uninstall >"$work/install.log" 2>&1 || fail "the second uninstall failed"
[ -e "$prefix/lib/vuzaz" ] && fail "the empty program folder stayed"
echo "uninstalled: settings files kept, nothing else removed"
exit 0
