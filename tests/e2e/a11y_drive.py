#!/usr/bin/python3
"""Drives the running program through its accessibility tree (AT-SPI), as a screen reader or a
voice-control program does: reads the roles, values and states of the controls back (the spin
buttons' values, TUNE checked while it holds the key, the combo boxes' values, the status bar's
role) and runs every menu item once.

Usage: a11y_drive.py WORK UDP-PORT SERIAL-PORT
  WORK         the program's folder, with lines.log of the line watcher (time DTR RTS HUPCL)
  UDP-PORT     the network keying port stored in the serial settings file
  SERIAL-PORT  the port in force (a symbolic link to the UART that no port list shows)

With ORCA_LOG naming Orca's debug log (Orca runs beside the program), what Orca speaks is read
there: what the program says (transmit off and on) is spoken as a notification, the focus
staying in the window, and the status bar's name sums the state up.

Prints what it does; exits 1 with "FAIL: ..." at the first fault. A menu item is run as a screen
reader runs it: its menu is opened ("ShowMenu" of the menu bar item), then the item's "Press".
A command that opens a modal box answers the "Press" only once the box is closed, and a
calibration only once it has keyed its text; their press is sent without waiting for the answer.
"""
import os
import socket
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

work, udp_port, serial_port = sys.argv[1], int(sys.argv[2]), sys.argv[3]
orca_log = os.environ.get("ORCA_LOG", "")


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def app():
    for a in pyatspi.Registry.getDesktop(0):
        if a is not None and a.name == "VUZaz":
            return a
    return None


def windows():
    a = app()
    return {} if a is None else {w.name: w for w in a if w is not None}


def walk(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from walk(child)


def find(node, role, name):
    for n in walk(node):
        if n.getRoleName() == role and n.name == name:
            return n
    fail(f"no {role} named {name!r} under {node.name!r}")


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def text_of(node):
    t = node.queryText()
    return t.getText(0, t.characterCount)


def act(node, action, wait_for_reply=True):
    a = node.queryAction()
    for i in range(a.nActions):
        if a.getName(i) == action:
            if wait_for_reply:
                a.doAction(i)
                return
            Atspi.set_timeout(300, -1)
            try:
                a.doAction(i)
            except GLib.GError:
                pass  # the answer comes once the modal box is closed
            finally:
                Atspi.set_timeout(25000, -1)
            return
    fail(f"{node.name!r} has no action {action!r}")


def wait_for(what, condition, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    fail("timed out waiting for " + what)


def line_count():
    with open(f"{work}/lines.log") as f:
        return sum(1 for _ in f)


def rts_changes(since):
    """Changes of RTS (the keying line) after log line `since`."""
    with open(f"{work}/lines.log") as f:
        rows = [line.split() for line in f]
    values = [r[2] for r in rows[since - 1 :]] if since > 0 else [r[2] for r in rows]
    return sum(1 for a, b in zip(values, values[1:]) if a != b)


def stays_false(what, condition, seconds=1):
    """Fails when CONDITION comes true within SECONDS: a window in which nothing may happen."""
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            fail(what)
        time.sleep(0.1)


def keyed_then_quiet(what, since, want, seconds=10):
    """Until RTS has changed WANT times after log line SINCE, then until the line is quiet."""
    wait_for(what, lambda: rts_changes(since) >= want, seconds)
    wait_quiet()
    return rts_changes(since)


def wait_quiet(seconds=1):
    """Until the line has not changed for SECONDS."""
    n = -1
    while line_count() != n:
        n = line_count()
        time.sleep(seconds)


operator = windows().get("vuzAZ") or fail("the operator window is not in the tree")
menu_bar = next((n for n in walk(operator) if n.getRoleName() == "menu bar"), None)
if menu_bar is None:
    fail("no menu bar")


def run_item(menu, item, answers_at_once=True):
    """Opens MENU through the tree and presses ITEM; returns once the press is sent, and once
    the command has run when it ANSWERS_AT_ONCE."""
    top = next((m for m in menu_bar if m is not None and m.name == menu), None)
    top or fail(f"no menu {menu!r}")
    act(top, "ShowMenu")
    entry = next((n for n in walk(top) if n.getRoleName() == "menu item" and n.name == item), None)
    entry or fail(f"no item {item!r} in {menu!r}")
    act(entry, "Press", wait_for_reply=answers_at_once)
    print(f"ran {menu} > {item}", flush=True)


def close_box(title, button="OK"):
    box = wait_for(f"the box {title!r}", lambda: windows().get(title))
    act(find(box, "push button", button), "Press")
    wait_for(f"the box {title!r} to close", lambda: title not in windows())
    return box


# --- Roles, values and states, read back from the live program ---------------------------
names = {(n.getRoleName(), n.name) for n in walk(operator) if showing(n)}
for role, name in [
    ("text", "Keyboard line"), ("text", "Type-ahead"), ("text", "Message 1 text"),
    ("text", "Message 2 text"), ("text", "Message 3 text"), ("text", "Call sign"),
    ("text", "Serial message"), ("spin button", "Serial number"), ("spin button", "Speed (wpm)"),
    ("text", "Current character"), ("push button", "Clear keyboard line"),
    ("push button", "Clear type-ahead"), ("push button", "Send call sign (S)"),
    ("push button", "Yellow picture (not available)"), ("push button", "Save messages and settings"),
    ("push button", "Speed (wpm) up"), ("check box", "TUNE"), ("label", "Keying line: RTS"),
]:
    if (role, name) not in names:
        fail(f"no {role} named {name!r} in the operator window")
unnamed = [n.getRoleName() for n in walk(operator) if showing(n) and not n.name.strip()
           and n.getRoleName() in ("push button", "text", "label", "check box", "combo box",
                                   "spin button")]
if unnamed:
    fail(f"unnamed controls in the operator window: {unnamed}")


def value_of(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        fail(f"{node.getRoleName()} {node.name!r} has no value")


# The spin buttons carry their values (the speed of the settings file, the serial number 0),
# and the text they show.
for name, want in (("Speed (wpm)", 20), ("Serial number", 0)):
    box = find(operator, "spin button", name)
    if value_of(box) != want or text_of(box) != str(want):
        fail(f"the spin button {name!r} reads {value_of(box)} / {text_of(box)!r}, want {want}")
# Setting the speed through the value, as a screen reader may, sets the box; and back.
speed = find(operator, "spin button", "Speed (wpm)")
speed.queryValue().currentValue = 24
wait_for("the speed 24", lambda: value_of(speed) == 24 and text_of(speed) == "24")
speed.queryValue().currentValue = 20
wait_for("the speed 20", lambda: value_of(speed) == 20)

# The status bar is the window's status bar, and its panel tells the keying line.
bars = [n for n in walk(operator) if n.getRoleName() == "status bar"]
if len(bars) != 1:
    fail(f"{len(bars)} status bars in the operator window, want 1")
panel = next((n for n in walk(bars[0]) if n.name.startswith("Keying line")), None)
if panel is None or text_of(panel) != "RTS":
    fail(f"the status bar's keying line panel reads {panel and text_of(panel)!r}, want 'RTS'")

# TUNE is a check box, checked exactly while it holds the key down (RTS down, the line cleared).
tune = find(operator, "check box", "TUNE")


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def rts_now():
    with open(f"{work}/lines.log") as f:
        return f.read().split("\n")[-2].split()[2]


if checked(tune):
    fail("TUNE is checked before it was pressed")
act(tune, "Toggle")
wait_for("TUNE checked and named TUNING", lambda: checked(tune) and tune.name == "TUNING")
wait_for("RTS held at key down (cleared)", lambda: rts_now() == "0")
act(tune, "Toggle")
wait_for("TUNE not checked and named TUNE", lambda: not checked(tune) and tune.name == "TUNE")
wait_for("RTS back at key up (set)", lambda: rts_now() == "1")
print(f"roles and values: {len(names)} shown nodes named; speed 20 and serial number 0 as "
      "spin button values; the status bar reads the keying line RTS; TUNE checked while RTS "
      "was held down, unchecked after")

# --- Boxes of the menus ---------------------------------------------------------------------
run_item("Configure", "Setup", answers_at_once=False)
close_box("Help")
run_item("About", "About", answers_at_once=False)
close_box("About vuzAZ")
# Opening "Help" shows the help text; its item does nothing.
top_help = next(m for m in menu_bar if m is not None and m.name == "Help")
Atspi.set_timeout(300, -1)
try:
    act(top_help, "ShowMenu")
except GLib.GError:
    pass
Atspi.set_timeout(25000, -1)
close_box("Help")
run_item("Help", "Help")
stays_false("the item 'Help' showed a box", lambda: "Help" in windows())
print("boxes: Setup, About and the Help menu each showed their box and closed")

# --- The keyer memory window ----------------------------------------------------------------
run_item("Short-Cuts", "Show Memory Slots")
memories = wait_for("the keyer memory window", lambda: windows().get("Keyer Management"))
for name in ("Memory A name", "Memory A message", "Memory H message", "Own call sign"):
    find(memories, "text", name)
find(memories, "push button", "Save keying line")
run_item("Short-Cuts", "Show Memory Slots")
wait_for("the keyer memory window to hide",
         lambda: "Keyer Management" not in windows()
         or not showing(windows()["Keyer Management"]))
print("memory window: shown with its names, hidden again")

# --- Items that key, save or do nothing ------------------------------------------------------
before = line_count()
run_item("Short-Cuts", "Send Msg #1")
if keyed_then_quiet("Send Msg #1 to key", before, 4) != 4:
    fail(f"Send Msg #1 (\"EE\"): {rts_changes(before)} changes on RTS, want 4")
for item in ("Send Msg #2", "Send Msg #3", "Send Msg #4", "Send Msg #5", "Send Msg #6",
             "Send Callsign", "Clear CW Keyboard", "Clear Type Ahead"):
    run_item("Short-Cuts", item)
wait_quiet()
cfg = f"{work}/TYLOcw.cfg"
with open(cfg, "wb") as f:
    f.write(b"")
run_item("Short-Cuts", "Save Messages and Settings")
with open(cfg, "rb") as f:
    saved = f.read().split(b"\r\n")
if saved[0] != b"EE" or saved[12] != b"QZ5XUV":
    fail(f"Save Messages and Settings wrote {saved[:13]}")
print("Short-Cuts: messages keyed, memories saved")

# --- Configure Serial Port: the port in force is shown, OK keeps it ---------------------------
run_item("Configure", "Configure Serial Port", answers_at_once=False)
dialog = wait_for("the serial port setup", lambda: windows().get("Serial Port Setup"))
port_field = find(dialog, "text", "Port")
shown = text_of(port_field)
if shown != serial_port:
    fail(f"the setup dialog shows the port {shown!r}, want {serial_port!r}")
wait_for("the dialog to open in the port field",
         lambda: port_field.getState().contains(pyatspi.STATE_FOCUSED))
# Its lists are combo boxes named by their row labels that read their values.
for name, want in (("Bit rate", "9600"), ("Data bits", "8"), ("Stop bits", "1"),
                   ("Parity", "None"), ("Flow control", "None")):
    combo = find(dialog, "combo box", name)
    if text_of(combo) != want:
        fail(f"the combo box {name!r} reads {text_of(combo)!r}, want {want!r}")
close_box("Serial Port Setup", "OK")
before = line_count()
run_item("Short-Cuts", "Send Msg #1")
if keyed_then_quiet("Send Msg #1 to key after OK", before, 4) != 4:
    fail(f"after OK in the setup dialog Send Msg #1 made {rts_changes(before)} changes, want 4")
print(f"Configure Serial Port: shows {shown}, OK keeps it and keying goes on")


# --- Network Keying on and off ----------------------------------------------------------------
def network_keying(on):
    run_item("Configure", "Network Keying", answers_at_once=False)
    box = wait_for("the network keying dialog", lambda: windows().get("Network Keying"))
    check = find(box, "check box", "Accept CW from programs on this computer (UDP)")
    if check.getState().contains(pyatspi.STATE_CHECKED) != on:
        act(check, "Toggle")
    wait_for("the check box", lambda: check.getState().contains(pyatspi.STATE_CHECKED) == on)
    close_box("Network Keying", "OK")


def udp_send(text):
    before = line_count()
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.sendto(text.encode(), ("127.0.0.1", udp_port))
    return before


network_keying(True)
if keyed_then_quiet("a UDP \"E\" to key", udp_send("E"), 2) != 2:
    fail("with network keying on, a UDP \"E\" did not key one dot")
network_keying(False)
since = udp_send("E")
stays_false("with network keying off, a UDP \"E\" keyed", lambda: rts_changes(since) > 0, 2)
print("Network Keying: on keys a UDP text, off keys nothing")

# --- The calibrations key the test text twice --------------------------------------------------
for menu, item in (("Calibrate", "Calibrate wpm"), ("Short-Cuts", "Calibrate")):
    before = line_count()
    run_item(menu, item, answers_at_once=False)
    wait_for(f"{menu} > {item} to key the test text", lambda: rts_changes(before) >= 280, 120)
    wait_quiet(3)
    if rts_changes(before) != 280:
        fail(f"{menu} > {item}: {rts_changes(before)} changes on RTS, want 280")
    print(f"{menu} > {item}: the test text keyed twice (280 changes)")

# --- What Orca says while the program keys ----------------------------------------------------
def spoken(text):
    """The lines of Orca's log where it spoke TEXT."""
    with open(orca_log, errors="replace") as f:
        return [line for line in f if "SPEECH OUTPUT:" in line and text in line]


if orca_log:
    # The status bar's name sums the state up; Orca's "read the status bar" says it first.
    summary = bars[0].name
    for part in ("Port " + serial_port + " open", "Sidetone", "Last send keyed at"):
        if part not in summary:
            fail(f"the status bar's reading {summary!r} lacks {part!r}")
    # Transmit off and on again through the menu: each is spoken as a notification, and the focus
    # comes back to the keyboard line, not to the notification.
    said = {}
    for state, words in (("off", "Transmit off: nothing is keyed"),
                         ("on", "Transmit on: letters key the transmitter")):
        started = time.time()
        run_item("Configure", "Transmit Off")
        wait_for(f"Orca to say {words!r}", lambda: spoken("notification " + words), 15)
        said[state] = time.time() - started
    with open(orca_log, errors="replace") as f:
        focus = [line for line in f if "locusOfFocus:" in line]
    if focus and "[notification" in focus[-1]:
        fail(f"Orca's focus went to the notification: {focus[-1].strip()}")
    print(f"Orca: said transmit off {said['off']:.1f} s and on {said['on']:.1f} s after the "
          "menu command, the focus staying in the window")

# --- File > Exit ---------------------------------------------------------------------------------
run_item("File", "Exit", answers_at_once=False)
print("File > Exit pressed")
