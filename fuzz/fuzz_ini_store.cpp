// The ini editor on any file: loading never fails and gives back every byte (of a line's text,
// the first settings::kMaxLineLength); storing the serial settings changes only the keys it
// writes in section ComPort1 (every other byte of the file stays as it was); loading after the
// store gives back the stored settings. The port name may
// hold blanks, CR, LF and characters beyond Latin-1: a name with a line break is refused and the
// file stays as it was; otherwise the name reads back with its outer blanks trimmed and every
// character beyond Latin-1 written as "?".
//
// Input: the last bytes choose the settings to store, the rest is the file.

#include "fuzz_support.h"

#include "settings/ini_file.h"
#include "settings/serial_settings.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace settings;

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray trimmed(QByteArray text) {
    while (!text.isEmpty() && isBlank(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Lines with their ends; a line ends at LF, CR LF or a lone CR.
QList<QByteArray> splitLines(const QByteArray& bytes) {
    QList<QByteArray> lines;
    QByteArray line;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        line += bytes[i];
        const bool crLf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
        if (bytes[i] == '\n' || (bytes[i] == '\r' && !crLf)) {
            lines.append(line);
            line.clear();
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

QByteArray withoutEnd(QByteArray line) {
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

// ASCII letters without regard to case, every other byte exactly.
bool sameName(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char x = a[i];
        const char y = b[i];
        const bool letter = (x | 0x20) >= 'a' && (x | 0x20) <= 'z';
        if (x != y && !(letter && (x | 0x20) == (y | 0x20)))
            return false;
    }
    return true;
}

// A header names the text between "[" and the first "]"; anything after that is a comment.
bool header(const QByteArray& text, QByteArray& name) {
    const qsizetype close = text.indexOf(']');
    if (!text.startsWith('[') || close < 0)
        return false;
    name = trimmed(text.mid(1, close - 1));
    return true;
}

// The file without the lines of the first ComPort1 section that hold one of `keys`. A UTF-8
// byte-order mark at the start is kept and is no part of the first line.
QByteArray withoutWrittenKeys(const QByteArray& bytes, const QList<QByteArray>& keys,
                              bool& hasSection) {
    const bool hasBom = bytes.startsWith(kByteOrderMark);
    QByteArray rest = hasBom ? kByteOrderMark : QByteArray();
    bool inSection = false;
    hasSection = false;
    for (const QByteArray& line : splitLines(bytes.mid(hasBom ? kByteOrderMark.size() : 0))) {
        const QByteArray text = trimmed(withoutEnd(line));
        QByteArray name;
        if (header(text, name)) {
            inSection = !hasSection && sameName(name, "ComPort1");
            hasSection = hasSection || inSection;
        } else if (inSection && !text.startsWith(';') && !text.startsWith('#')) {
            const qsizetype equals = text.indexOf('=');
            const QByteArray key = equals > 0 ? trimmed(text.first(equals)) : QByteArray();
            bool written = false;
            for (const QByteArray& k : keys)
                written = written || (!key.isEmpty() && sameName(key, k));
            if (written)
                continue;
        }
        rest += line;
    }
    return rest;
}

// The file as the editor holds it: every line's text cut to settings::kMaxLineLength bytes
// (a byte-order mark at the start is no part of the first line).
QByteArray asLoaded(const QByteArray& bytes) {
    const bool hasBom = bytes.startsWith(kByteOrderMark);
    QByteArray kept = hasBom ? kByteOrderMark : QByteArray();
    for (const QByteArray& line : splitLines(bytes.mid(hasBom ? kByteOrderMark.size() : 0))) {
        const QByteArray text = withoutEnd(line);
        kept += text.left(kMaxLineLength) + line.mid(text.size());
    }
    return kept;
}

SerialSettings chosenSettings(FuzzedDataProvider& in) {
    SerialSettings s;
    s.baudRate = static_cast<BaudRate>(in.ConsumeIntegralInRange(0, 15));
    s.customBaudRate = in.ConsumeIntegralInRange(1, 4000000);
    s.stopBits = static_cast<StopBits>(in.ConsumeIntegralInRange(0, 2));
    s.dataBits = static_cast<DataBits>(in.ConsumeIntegralInRange(0, 3));
    s.parity = static_cast<Parity>(in.ConsumeIntegralInRange(0, 4));
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: // hardware
        s.controlRTS = RtsControl::Handshake;
        s.outCTSFlow = true;
        break;
    case 1: // software
        s.xonXoffIn = s.xonXoffOut = true;
        break;
    case 2: // none: the design values
        break;
    default: // a combination that is stored as "Custom"
        s.controlRTS = RtsControl::Enable;
        break;
    }
    // Letters, marks that mean something elsewhere in an ini file, blanks, line breaks, Latin-1
    // letters and characters beyond Latin-1 (one outside the basic plane).
    static const QStringList kPortPieces =
        QStringLiteral("C|o|7|/|_|=|[|]|;| |\t|\r|\n|\u00e9|\u00ff|\u0100|\u20ac|\u2028|\U0001F4FB")
            .split(QLatin1Char('|'));
    const int length = in.ConsumeIntegralInRange(0, 16);
    s.port.clear();
    for (int i = 0; i < length; ++i)
        s.port += kPortPieces.at(in.ConsumeIntegralInRange<int>(0, kPortPieces.size() - 1));
    return s;
}

// The port name as it reads back from the file: Latin-1 bytes, outer blanks trimmed.
QString portReadBack(const QString& port) {
    QByteArray bytes;
    for (const QChar c : port)
        bytes += c.unicode() > 0xff ? '?' : char(c.unicode());
    return QString::fromLatin1(trimmed(bytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const SerialSettings stored = chosenSettings(in);
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray file(rest.data(), static_cast<qsizetype>(rest.size()));
    const QString path = fuzz::filePath(kSerialSettingsFileName);
    fuzz::writeRaw(path, file);

    IniFile ini;
    FUZZ_CHECK(ini.load(path));
    const QByteArray before = asLoaded(file);
    FUZZ_CHECK(ini.bytes() == before);

    const bool lineBreak =
        stored.port.contains(QLatin1Char('\r')) || stored.port.contains(QLatin1Char('\n'));
    FUZZ_CHECK(storeSerialSettings(path, stored) == !lineBreak);
    const QByteArray after = fuzz::readRaw(path);
    if (lineBreak) {
        FUZZ_CHECK(after == file);
        return 0;
    }

    QList<QByteArray> keys{"Port", "BaudRate", "StopBits", "DataBits", "Parity", "FlowControl"};
    if (stored.baudRate == BaudRate::Custom)
        keys << "CustomBaudRate";
    bool hadSection = false;
    bool hasSection = false;
    const QByteArray restBefore = withoutWrittenKeys(before, keys, hadSection);
    const QByteArray restAfter = withoutWrittenKeys(after, keys, hasSection);
    FUZZ_CHECK(hasSection);
    // A last line without a line end gets one when a line is added after it.
    const QByteArray lines = before.mid(before.startsWith(kByteOrderMark) ? 3 : 0);
    const bool openEnd = !lines.isEmpty() && !lines.endsWith('\n') && !lines.endsWith('\r');
    if (hadSection) {
        FUZZ_CHECK(restAfter == restBefore || (openEnd && restAfter == restBefore + "\r\n"));
    } else {
        // A new section goes at the end, after a blank line.
        QByteArray expected = restBefore;
        if (openEnd)
            expected += "\r\n";
        if (!lines.isEmpty())
            expected += "\r\n";
        expected += "[ComPort1]\r\n";
        FUZZ_CHECK(restAfter == expected);
    }

    SerialSettings loaded;
    const SerialSettings design;
    FUZZ_CHECK(loadSerialSettings(path, loaded));
    FUZZ_CHECK(loaded.port == portReadBack(stored.port));
    FUZZ_CHECK(loaded.baudRate == stored.baudRate);
    FUZZ_CHECK(loaded.bitsPerSecond() == stored.bitsPerSecond());
    FUZZ_CHECK(loaded.stopBits == stored.stopBits);
    FUZZ_CHECK(loaded.dataBits == stored.dataBits);
    FUZZ_CHECK(loaded.parity == stored.parity);
    if (flowControlText(stored) == QLatin1String("Custom")) {
        // "Custom" leaves the flow control settings as they were before the load.
        FUZZ_CHECK(loaded.controlRTS == design.controlRTS &&
                   loaded.outCTSFlow == design.outCTSFlow && loaded.xonXoffIn == design.xonXoffIn &&
                   loaded.xonXoffOut == design.xonXoffOut);
    } else {
        FUZZ_CHECK(loaded.controlRTS == stored.controlRTS &&
                   loaded.outCTSFlow == stored.outCTSFlow && loaded.xonXoffIn == stored.xonXoffIn &&
                   loaded.xonXoffOut == stored.xonXoffOut);
    }
    return 0;
}
