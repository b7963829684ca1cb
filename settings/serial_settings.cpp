/*
 * Converts serial port settings to and from ini text, using text tables indexed by enum value.
 * Flow control has no field of its own: it is derived from the RTS, CTS and XON/XOFF fields when
 * written and expanded into them again when read. Loading works on top of the caller's settings,
 * so a missing key generally keeps the present choice while an unknown text gives a fixed
 * fallback. Storing passes the write function to editIniFile, and the same function can fill a
 * document that is already loaded.
 */
#include "settings/serial_settings.h"

#include "settings/ini_file.h"
#include "settings/text_file.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace settings {

namespace {

// The texts are indexed by the enum values, in declaration order.
const std::array<QString, 16> kBaudRateTexts = {
    QStringLiteral("Custom"), QStringLiteral("110"),    QStringLiteral("300"),
    QStringLiteral("600"),    QStringLiteral("1200"),   QStringLiteral("2400"),
    QStringLiteral("4800"),   QStringLiteral("9600"),   QStringLiteral("14400"),
    QStringLiteral("19200"),  QStringLiteral("38400"),  QStringLiteral("56000"),
    QStringLiteral("57600"),  QStringLiteral("115200"), QStringLiteral("128000"),
    QStringLiteral("256000")};
const std::array<QString, 3> kStopBitsTexts = {QStringLiteral("1"), QStringLiteral("1.5"),
                                               QStringLiteral("2")};
const std::array<QString, 4> kDataBitsTexts = {QStringLiteral("5"), QStringLiteral("6"),
                                               QStringLiteral("7"), QStringLiteral("8")};
const std::array<QString, 5> kParityTexts = {QStringLiteral("None"), QStringLiteral("Odd"),
                                             QStringLiteral("Even"), QStringLiteral("Mark"),
                                             QStringLiteral("Space")};

const std::array<QString, 4> kFlowControlTexts = {QStringLiteral("Hardware"),
                                                  QStringLiteral("Software"),
                                                  QStringLiteral("None"), QStringLiteral("Custom")};

const QString kPortKey = QStringLiteral("Port");
const QString kBaudRateKey = QStringLiteral("BaudRate");
const QString kCustomBaudRateKey = QStringLiteral("CustomBaudRate");
const QString kStopBitsKey = QStringLiteral("StopBits");
const QString kDataBitsKey = QStringLiteral("DataBits");
const QString kParityKey = QStringLiteral("Parity");
const QString kFlowControlKey = QStringLiteral("FlowControl");

// Used both when the custom rate is missing and when its text is not a positive number.
constexpr int kDefaultCustomBaudRate = 9600;

template <typename Enum, std::size_t N>
const QString& textOf(const std::array<QString, N>& texts, Enum value) {
    // at() throws std::out_of_range for an enum value beyond the table instead of reading past its
    // end.
    return texts.at(static_cast<std::size_t>(value));
}

// The value whose text equals `text` without regard to case, else `fallback`.
template <typename Enum, std::size_t N>
Enum valueOf(const std::array<QString, N>& texts, const QString& text, Enum fallback) {
    for (std::size_t i = 0; i < N; ++i) {
        // The index is the enum value, so the order of a table's entries matters as much as their
        // texts. Inserting a text in the middle without the matching enum value would shift every
        // later choice.
        if (texts[i].compare(text, Qt::CaseInsensitive) == 0)
            return static_cast<Enum>(i);
    }
    return fallback;
}

// Reads the key with the setting's current text as default, so that a missing key leaves the
// setting as it is.
template <typename Enum, std::size_t N>
Enum readChoice(const IniFile& ini, const QString& key, const std::array<QString, N>& texts,
                Enum current, Enum fallback) {
    // A missing key gives the current text, which valueOf turns back into the current value. The
    // fallback therefore only applies to text that is in the file but not in the table.
    const QString text = ini.readString(kSerialSettingsSection, key, textOf(texts, current));
    return valueOf(texts, text, fallback);
}

} // namespace

// Recognises the three patterns that applyFlowControl sets, and the two must be changed together
// or a stored choice would read back differently. Any other mix is Custom: Handshake with CTS flow
// and only xonXoffIn set, for example, matches none of them.
FlowControl flowControl(const SerialSettings& s) {
    const bool noXonXoff = !s.xonXoffIn && !s.xonXoffOut;
    if (s.controlRTS == RtsControl::Handshake && s.outCTSFlow && noXonXoff)
        return FlowControl::Hardware;
    if (s.controlRTS == RtsControl::Disable && !s.outCTSFlow && s.xonXoffIn && s.xonXoffOut)
        return FlowControl::Software;
    if (s.controlRTS == RtsControl::Disable && !s.outCTSFlow && noXonXoff)
        return FlowControl::None;
    return FlowControl::Custom;
}

// Sets RTS control, CTS output flow and XON/XOFF for a flow control choice; Custom keeps them.
void applyFlowControl(FlowControl flow, SerialSettings& s) {
    // Each named choice sets all four fields, so nothing of the previous choice remains. Moving
    // from Hardware to Software, for example, must also clear outCTSFlow, or flowControl would
    // report Custom.
    switch (flow) {
    case FlowControl::Hardware:
        s.controlRTS = RtsControl::Handshake;
        s.outCTSFlow = true;
        s.xonXoffIn = s.xonXoffOut = false;
        break;
    case FlowControl::Software:
        s.controlRTS = RtsControl::Disable;
        s.outCTSFlow = false;
        s.xonXoffIn = s.xonXoffOut = true;
        break;
    case FlowControl::None:
        s.controlRTS = RtsControl::Disable;
        s.outCTSFlow = false;
        s.xonXoffIn = s.xonXoffOut = false;
        break;
    case FlowControl::Custom:
        break;
    }
}

int SerialSettings::bitsPerSecond() const {
    // The text of Custom is not a number and toInt would give 0, so it is handled first. The other
    // texts are the rates themselves: "19200" gives 19200.
    if (baudRate == BaudRate::Custom)
        return customBaudRate;
    return baudRateText(baudRate).toInt();
}

QString baudRateText(BaudRate value) {
    return textOf(kBaudRateTexts, value);
}
QString stopBitsText(StopBits value) {
    return textOf(kStopBitsTexts, value);
}
QString dataBitsText(DataBits value) {
    return textOf(kDataBitsTexts, value);
}
QString parityText(Parity value) {
    return textOf(kParityTexts, value);
}
QString flowControlText(const SerialSettings& s) {
    return flowControlText(flowControl(s));
}
QString flowControlText(FlowControl value) {
    return textOf(kFlowControlTexts, value);
}

QString serialSettingsPath(const QString& folder) {
    const QString existing = findFileIgnoringCase(folder, kSerialSettingsFileName);
    return existing.isEmpty() ? QDir(folder).filePath(kSerialSettingsFileName) : existing;
}

bool storeSerialSettings(const QString& path, const SerialSettings& s) {
    return editIniFile(path, [&](IniFile& ini) { return writeSerialSettings(ini, s); });
}

bool writeSerialSettings(IniFile& ini, const SerialSettings& s) {
    // The writes are chained with &&, so the first refusal skips the rest and the function returns
    // false.
    const QString& section = kSerialSettingsSection;
    // A value the editor refuses (a port name holding a line break) fails the whole store, like
    // a file that cannot be written: the file keeps the settings it had.
    bool written = ini.writeString(section, kPortKey, s.port) &&
                   ini.writeString(section, kBaudRateKey, baudRateText(s.baudRate));
    // The custom rate is written only while it is in use; with a standard rate, a CustomBaudRate
    // key already in the file is left alone.
    if (written && s.baudRate == BaudRate::Custom)
        written = ini.writeString(section, kCustomBaudRateKey, QString::number(s.customBaudRate));
    written = written && ini.writeString(section, kStopBitsKey, stopBitsText(s.stopBits)) &&
              ini.writeString(section, kDataBitsKey, dataBitsText(s.dataBits)) &&
              ini.writeString(section, kParityKey, parityText(s.parity)) &&
              ini.writeString(section, kFlowControlKey, flowControlText(s));
    return written;
}

bool loadSerialSettings(const QString& path, SerialSettings& s) {
    // A missing file is reported as false, with s unchanged, so the caller can tell it from a file
    // that was read.
    if (!QFileInfo::exists(path))
        return false;
    IniFile ini;
    if (!ini.load(path))
        return false;

    // The keys are read into a copy so that the settings change together at the end.
    SerialSettings next = s;
    const QString& section = kSerialSettingsSection;
    next.port = ini.readString(section, kPortKey, next.port);
    // A missing key keeps the current rate, while a text outside the table, such as "12345", gives
    // 9600.
    next.baudRate = readChoice(ini, kBaudRateKey, kBaudRateTexts, next.baudRate, BaudRate::Br9600);
    if (next.baudRate == BaudRate::Custom) {
        bool ok = false;
        const int rate =
            ini.readString(section, kCustomBaudRateKey, QString::number(kDefaultCustomBaudRate))
                .toInt(&ok);
        // Zero, negative and unreadable rates all become 9600, so a loaded custom rate is always
        // positive.
        next.customBaudRate = ok && rate > 0 ? rate : kDefaultCustomBaudRate;
    }
    next.stopBits = readChoice(ini, kStopBitsKey, kStopBitsTexts, next.stopBits, StopBits::One);
    next.dataBits = readChoice(ini, kDataBitsKey, kDataBitsTexts, next.dataBits, DataBits::Eight);
    next.parity = readChoice(ini, kParityKey, kParityTexts, next.parity, Parity::None);
    // The current choice is derived from next, so a missing key applies the pattern the fields
    // already have. Unknown text becomes Custom, which also leaves the four fields as they are.
    applyFlowControl(
        readChoice(ini, kFlowControlKey, kFlowControlTexts, flowControl(next), FlowControl::Custom),
        next);

    // The only assignment to s, reached after every key has been read; the earlier returns leave
    // the caller's settings untouched.
    s = next;
    return true;
}

} // namespace settings
