#pragma once

namespace platform {

class SpinEdit;

// A spin box reads to a screen reader as a spin button with a value: its text box (the control
// that takes the focus) carries the box's name, the number it reads, its range and step, and
// the text it shows. Installed once, before the first box makes its text box.
void installSpinEditInterface();

// Tells a screen reader the box's new value (run at every change of its text).
void announceSpinValue(SpinEdit* box);

} // namespace platform
