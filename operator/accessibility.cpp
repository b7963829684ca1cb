#include "operator/morse.h"

#include "platform/process/scheduling.h"
#include "platform/widgets/accessibility.h"
#include "platform/widgets/menu_bar_key.h"

#include <QStringList>

// How the window reads to a screen reader and how it is worked from the keyboard alone. Names
// and descriptions are metadata: no caption or text on the screen changes.

void TcwFm::nameControls() {
    using platform::nameControl;
    // Buttons whose caption says what they do keep it as their name, so that the name follows
    // the caption (message buttons take the memory names, TUNE becomes TUNING). A description
    // left empty takes the control's hint.
    struct Row {
        QWidget* control;
        const char* name; // nullptr: the caption
        const char* description;
    };
    const Row rows[] = {
        {SpeedButton1, "Yellow picture (not available)", "Feature not available yet."},
        {SpeedButton2, "Left arrow (not available)", "Feature not available yet."},
        {SpeedButton5, nullptr, "Sets up the keying line and the speed."},
        {SpeedButton3, nullptr, ""},
        {BitBtn1, "Mem (keyer memories)", ""},
        {SpeedButton6, "Save messages and settings", "Writes the keyer settings file (Ctrl+S)."},
        {SpeedButton7, "EXIT (not available)", ""},
        {memo1, "Keyboard line", ""}, // described by describeKeyboardLine()
        {Memo3, "Type-ahead", "Text that < Type Ahead sends through the keyboard line."},
        {Button31, nullptr, "Holds the key down until pressed again."},
        {Button3, "Clear keyboard line", ""},
        {Button15, "Send type-ahead", "Sends the type-ahead text through the keyboard line."},
        {Button28, "Clear type-ahead", ""},
        {Button11, nullptr, "Sends the Message 1 text (F1)."},
        {Edit2, "Message 1 text", ""},
        {Button13, nullptr, "Sends the Message 2 text (F2)."},
        {Edit3, "Message 2 text", ""},
        {Button14, nullptr, "Sends the Message 3 text (F3)."},
        {Edit4, "Message 3 text", ""},
        {Button21, nullptr, "Sends memory D of the keyer memories (F4)."},
        {Button22, nullptr, "Sends the serial message as typed (F5)."},
        {Button23, nullptr, "Sends the call sign box (F6)."},
        {Button24, nullptr, "Sends its caption, the own call sign (F7)."},
        {Button25, nullptr, "Does nothing."},
        {Button26, nullptr, "Does nothing."},
        {Label7, "Measured speed", ""},
        {Label8, "Calibration state", ""},
        {Edit6, "Call sign", ""},
        {Button29, "Send call sign (S)", ""},
        {Edit5, "Serial message", ""},
        {Button27, nullptr, ""},
        {Edit1, "Current character", "The character being keyed."},
    };
    for (const Row& row : rows)
        nameControl(row.control, row.name ? QString::fromLatin1(row.name) : QString(),
                    QString::fromLatin1(row.description));
    describeKeyboardLine();
    // A message button reads as the memory name its caption shows (the own call sign for
    // Message 7), or as its place in the window while that is blank, and then its key:
    // "CQTEST (F1)". The caption of buttons 1 to 6 ends with as much of " F1" to " F6" as its 8
    // characters leave room for ("CQTEST F"); that cut key is not read, the whole one is.
    platform::Button* const messageButtons[] = {Button11, Button13, Button14, Button21,
                                                Button22, Button23, Button24};
    for (int i = 0; i < static_cast<int>(std::size(messageButtons)); ++i) {
        const int number = i + 1;
        const bool keyInCaption = number <= 6;
        messageButtons[i]->readCaptionAs([number, keyInCaption](const QString& caption) {
            const QString key = QStringLiteral("F%1").arg(number);
            QString name = caption;
            if (keyInCaption) {
                const QString shownKey = QLatin1Char(' ') + key;
                for (qsizetype length = shownKey.size(); length > 0; --length) {
                    if (name.endsWith(shownKey.left(length))) {
                        name.chop(length);
                        break;
                    }
                }
            }
            name = name.trimmed();
            if (name.isEmpty())
                name = QStringLiteral("Message %1").arg(number);
            return QStringLiteral("%1 (%2)").arg(name, key);
        });
    }
    SpeedButton1->parentWidget()->setAccessibleName(QStringLiteral("Toolbar"));
    SpinEdit1->setAccessibleNames(QStringLiteral("Speed (wpm)"));
    SpinEdit2->setAccessibleNames(QStringLiteral("Calibration factor"));
    SpinEdit3->setAccessibleNames(QStringLiteral("Inner loop count"));
    SpinEdit4->setAccessibleNames(QStringLiteral("Serial number"));
    // The status bar is found by its role; its panels read as what they show, after what that
    // is ("Keying line: RTS"). The version panel says what it is by itself.
    const char* const panels[] = {"", "Speed", "Calibration", "Keying line"};
    for (int i = 0; i < StatusBar1->panelCount(); ++i)
        StatusBar1->setPanelName(i, QString::fromLatin1(panels[i]));
}

void TcwFm::describeKeyboardLine() {
    // What a letter typed here does, as a screen reader reads it whenever the focus comes to the
    // line (also when a menu closes): with no port or no keying line, or with the transmitter
    // off, the line keys nothing.
    const QString nothing = nothingKeyedReason();
    QString description;
    if (!nothing.isEmpty())
        description = nothing;
    else if (transmitOff())
        description = QStringLiteral("Transmit off: each letter typed here sounds in the "
                                     "sidetone only, nothing is keyed.");
    else
        description = QStringLiteral("Each letter typed here is keyed at once.");
    if (memo1->accessibleDescription() != description)
        memo1->setAccessibleDescription(description);
}

QString TcwFm::nothingKeyedReason() const {
    if (!ComPort1->Connected())
        return QStringLiteral("Nothing can be keyed: the serial port %1 is not open (in use or "
                              "not available).")
            .arg(ComPort1->settings().port);
    if (ComPort1->lines().keyingLine() == keyer::KeyLine::None)
        return QStringLiteral("Nothing can be keyed: no keying line is chosen (Mem, page Other: "
                              "DTR or RTS).");
    return QString();
}

QString TcwFm::operatingStateSummary() const {
    // Most urgent first: what keys the transmitter now, then what decides whether it can.
    const platform::KeyingLines& lines = ComPort1->lines();
    QStringList parts;
    if (transmitOff())
        parts << QStringLiteral("Transmit off, nothing is keyed");
    // Read from the lines' owner, which has the hold from its first moment to its last; a tune
    // that is not the operator's is a host's.
    if (lines.heldLine(platform::KeyingLines::kOperator) != keyer::KeyLine::None)
        parts << QStringLiteral("Key held down by TUNE");
    else if (lines.anyTuneHold())
        parts << QStringLiteral("Key held down by a network tune");
    if (lines.pttLine() != keyer::KeyLine::None)
        parts << (lines.pttOn() ? QStringLiteral("PTT on") : QStringLiteral("PTT off"));
    const QString nothing = nothingKeyedReason();
    if (!nothing.isEmpty())
        parts << nothing.chopped(1); // without its full stop
    else
        parts << QStringLiteral("Port %1 open").arg(ComPort1->settings().port);
    switch (platform::keyingScheduling().protection()) {
    case platform::KeyingProtection::None:
        parts << QStringLiteral("Keying NOT protected, other programs slow it down");
        break;
    case platform::KeyingProtection::OwnSession:
        parts << QStringLiteral("Keying protected only within its own session");
        break;
    case platform::KeyingProtection::Full:
        break;
    }
    if (m_keyingUnprotected)
        parts << QStringLiteral("Key-up guard stopped: a crash may leave the transmitter keyed");
    parts << (m_lastKeyedSpeed
                  ? QString::fromStdString(keyer::keyedSpeedText(*m_lastKeyedSpeed))
                  : QStringLiteral("Nothing keyed yet, set speed %1 wpm").arg(SpinEdit1->value()));
    if (!sidetoneSettings.enabled)
        parts << QStringLiteral("Sidetone switched off");
    else if (!m_sidetoneProblem.isEmpty())
        parts << QStringLiteral("No sidetone: ") + (m_sidetoneProblem.endsWith(QLatin1Char('.'))
                                                        ? m_sidetoneProblem.chopped(1)
                                                        : m_sidetoneProblem);
    else
        parts << QStringLiteral("Sidetone works");
    return parts.join(QStringLiteral(". ")) + QLatin1Char('.');
}

void TcwFm::showOperatingState() {
    // The title says a held key and transmit off, as the window list and a screen reader's
    // "window title" command read them; the bar's reading says everything at once.
    QString title = QStringLiteral("vuzAZ");
    if (transmitOff())
        title += QStringLiteral(" - TRANSMIT OFF (sidetone only)");
    const platform::KeyingLines& lines = ComPort1->lines();
    if (lines.heldLine(platform::KeyingLines::kOperator) != keyer::KeyLine::None)
        title += QStringLiteral(" - KEY HELD (TUNE)");
    else if (lines.anyTuneHold())
        title += QStringLiteral(" - KEY HELD (network tune)");
    if (windowTitle() != title)
        setWindowTitle(title);
    StatusBar1->setSummary(operatingStateSummary());
    describeKeyboardLine();
}

void TcwFm::orderTabMoves() {
    // Tab walks the toolbar, then the keyboard line and its buttons, the type-ahead and its
    // buttons, the messages in number order with their texts, the call-sign and serial row and
    // the current character; Shift+Tab walks back.
    // Controls that do nothing but tell that they do nothing (the picture buttons "not
    // available", "Message 8" and "Message 9") take no part.
    QWidget* const order[] = {
        SpeedButton5, SpinEdit1, SpeedButton3, BitBtn1,   SpeedButton6, memo1,    Button3,
        Button31,     Memo3,     Button15,     Button28,  Button11,     Edit2,    Button13,
        Edit3,        Button14,  Edit4,        Button21,  Button22,     Button23, Button24,
        Edit6,        Button29,  Edit5,        SpinEdit4, Button27,     Edit1,
    };
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // The transmit-off switch and Stop end the toolbar.
    setTabOrder(SpeedButton6, TransmitOffButton);
    setTabOrder(TransmitOffButton, StopButton);
    setTabOrder(StopButton, memo1);
}

void TcwFm::buildMenuKey() {
    // The menu captions carry no accelerator letters, so F10 opens the menu bar at "File", from
    // either window; Left and Right then move between the menus, Up and Down between the items,
    // Enter runs one and Escape closes the menu. The menu bar keeps the focus while its menus are
    // open, so that a screen reader reads the menus and not the window's controls.
    new platform::MenuBarKey(this, QKeySequence(Qt::Key_F10), memo1); // owned by the window
}
