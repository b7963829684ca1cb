#include "operator/morse.h"

#include "operator/paddle_probe.h"
#include "operator/paddle_sender.h"
#include "operator/polarity_dialog.h"
#include "platform/serial/serial_port_backend.h"
#include "settings/paddle_settings.h"
#include "settings/serial_settings.h"
#include "settings/text_file.h"

// Which level of the keying line keys the transmitter down. Read from section KeyingLine of the
// serial settings file before the port opens, so that the port opens at the right rest level;
// changed in its dialog and in force at once.

void TcwFm::loadKeyDownLevel() {
    const QString ini =
        settings::findFileIgnoringCase(m_settingsFolder, settings::kSerialSettingsFileName);
    if (!ini.isEmpty())
        ComPort1->setKeyDownLevel(settings::loadKeyDownLevel(ini));
}

void TcwFm::storeKeyDownLevel() {
    // Like the serial settings: a failure is ignored without a message.
    settings::storeKeyDownLevel(settings::serialSettingsPath(m_settingsFolder), keyDownLevel());
}

namespace {

keyer::KeyLine keyLineOf(settings::PttLine line) {
    switch (line) {
    case settings::PttLine::DTR:
        return keyer::KeyLine::DTR;
    case settings::PttLine::RTS:
        return keyer::KeyLine::RTS;
    case settings::PttLine::None:
        break;
    }
    return keyer::KeyLine::None;
}

settings::PttLine pttLineOf(keyer::KeyLine line) {
    switch (line) {
    case keyer::KeyLine::DTR:
        return settings::PttLine::DTR;
    case keyer::KeyLine::RTS:
        return settings::PttLine::RTS;
    case keyer::KeyLine::None:
        break;
    }
    return settings::PttLine::None;
}

void putPttInForce(platform::KeyingLines& lines, const settings::PttSettings& ptt) {
    lines.setPttLine(keyLineOf(ptt.line));
    lines.setPttTimes(std::chrono::milliseconds(ptt.leadMs), std::chrono::milliseconds(ptt.tailMs));
}

} // namespace

settings::PttSettings TcwFm::ptt() const {
    const platform::KeyingLines& lines = ComPort1->lines();
    return {pttLineOf(lines.pttLineChosen()), static_cast<int>(lines.lead().count()),
            static_cast<int>(lines.tail().count())};
}

void TcwFm::loadPtt() {
    const QString ini =
        settings::findFileIgnoringCase(m_settingsFolder, settings::kSerialSettingsFileName);
    if (!ini.isEmpty())
        putPttInForce(ComPort1->lines(), settings::loadPttSettings(ini));
}

void TcwFm::storePtt() {
    // Like the serial settings: a failure is ignored without a message.
    settings::storePttSettings(settings::serialSettingsPath(m_settingsFolder), ptt());
}

void TcwFm::setPtt(const settings::PttSettings& chosen) {
    if (chosen == ptt())
        return;
    // A hold keeps PTT on its line: every hold ends first, leaving both lines at rest.
    endEveryHold();
    putPttInForce(ComPort1->lines(), chosen);
    showKeyingLine();
    storePtt();
    paddlePortOpened(); // a supply that is now the PTT line is refused
}

namespace {

// The keying line panel in words: "DTR+" reads "DTR plus" to a screen reader.
QString keyingLineWords(const QString& keyingLine, settings::KeyDownLevel level,
                        settings::PttLine ptt, bool pttOn, bool portOpen) {
    const bool asserted = level == settings::KeyDownLevel::Asserted;
    QString words =
        keyingLine.isEmpty() ? QStringLiteral("none chosen, nothing is keyed") : keyingLine;
    if (!keyingLine.isEmpty() && asserted)
        words += QStringLiteral(", key down asserted");
    if (ptt != settings::PttLine::None) {
        words += QStringLiteral("; PTT line ") + settings::pttLineText(ptt);
        if (asserted)
            words += QStringLiteral(", asserted");
        if (pttOn)
            words += QStringLiteral(", PTT on");
    }
    if (!portOpen)
        words += QStringLiteral("; port not open, nothing is keyed");
    return words;
}

} // namespace

void TcwFm::showKeyingLine() {
    const platform::KeyingLines& lines = ComPort1->lines();
    const settings::PttLine pttLine = pttLineOf(lines.pttLine());
    StatusBar1->setPanelText(
        3, settings::keyingLinePanelText(Keying_Line, keyDownLevel(), pttLine, lines.pttOn()));
    StatusBar1->setPanelSpokenText(3, keyingLineWords(Keying_Line, keyDownLevel(), pttLine,
                                                      lines.pttOn(), ComPort1->Connected()));
    showOperatingState();
}

void TcwFm::linesChanged() {
    showKeyingLine();
    showTune();
    // A host's text waits while a tune holds the key; it follows once the last hold has ended.
    if (hostMayKey())
        for (const auto& host : m_hostKeyers)
            host->resume();
}

void TcwFm::KeyingPolarity1Click() {
    KeyingPolarityDialog dialog(keyDownLevel(), ptt(), Keying_Line, this);
    const QString keyingPort = ComPort1->settings().port;
    dialog.setPaddle(paddleSettings(), keyingPort);
    // The indicator reads the contacts as wired in the dialog for as long as it is open.
    PaddleProbe probe(
        {[this] { return ComPort1->descriptor(); }, keyingPort,
         [this](const settings::PaddleSettings& s) { return paddleContactsHeld(s); }});
    dialog.setContactsSource(
        [&probe](const settings::PaddleSettings& s, QString& why) { return probe.read(s, why); });
    if (dialog.exec() != QDialog::Accepted)
        return; // Cancel changes nothing
    setKeyDownLevel(dialog.chosen());
    setPtt(dialog.chosenPtt());
    // Untouched settings are not put in force again (the port is not reopened) nor written.
    const settings::PaddleSettings paddle = dialog.chosenPaddle();
    if (paddle != paddleSettings())
        setPaddleSettings(paddle);
}

settings::PaddleSettings TcwFm::paddleSettings() const {
    return m_paddle ? m_paddle->settings() : settings::PaddleSettings{};
}

std::optional<keyer::Contacts> TcwFm::paddleContactsHeld(const settings::PaddleSettings& s) {
    // Only where the paddle in force reads the same device with the same inputs and level: its
    // contacts are then the ones the dialog asks for.
    if (!m_paddle || !m_paddle->active())
        return std::nullopt;
    const settings::PaddleSettings& held = m_paddle->settings();
    const auto device = [this](const QString& port) {
        return port.trimmed().isEmpty() ? platform::devicePathForPort(ComPort1->settings().port)
                                        : platform::devicePathForPort(port.trimmed());
    };
    if (device(held.port) != device(s.port) || held.dit != s.dit || held.dah != s.dah ||
        held.closed != s.closed)
        return std::nullopt;
    return m_paddle->contacts();
}

void TcwFm::setKeyDownLevel(settings::KeyDownLevel level) {
    if (level == keyDownLevel())
        return;
    // A hold keys its line at the old level: the lines' owner ends every hold there first, then
    // both lines go to the new rest level at once.
    ComPort1->setKeyDownLevel(level);
    showKeyingLine();
    // Kept at once as well as at the close: a program that is killed must not come back with the
    // other level, which would key the transmitter from the start.
    storeKeyDownLevel();
}
