#pragma once

#include "settings/keying_interface_settings.h"
#include "settings/network_settings.h"
#include "settings/serial_settings.h"
#include "settings/sidetone_settings.h"
#include "settings/timing_settings.h"

#include <QString>

namespace settings {

// Everything the operator window keeps in the serial settings file: the port's section and the
// sections of network keying, the keying interface, the sidetone and the timing.
struct SerialSettingsFileContents {
    SerialSettings serial;
    NetworkKeyingSettings network;
    KeyDownLevel keyDown = KeyDownLevel::Cleared;
    PttSettings ptt;
    SidetoneSettings sidetone;
    keyer::TimingSettings timing;
};

// Stores all of it with one read and one atomic write of the file, each section as its own store
// writes it (a key at its default is not added). A section whose values the editor refuses keeps
// what the file had, and the result is false; the other sections are written all the same. A
// file that cannot be read is not written at all (false): writing would throw away what was not
// read. False too when the file cannot be written; it then keeps what it held.
bool storeSerialSettingsFile(const QString& path, const SerialSettingsFileContents& contents);

} // namespace settings
