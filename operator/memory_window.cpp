#include "operator/morse.h"

#include "keyer/character_keyer.h"
#include "platform/widgets/accessibility.h"
#include "settings/keyer_settings_file.h"

void TcwFm::attachMemoryWindow(QWidget* window, std::function<QString()> dText,
                               std::function<void()> save) {
    memoryWindow = window;
    memoryDText = std::move(dText);
    saveKeyerSettings = std::move(save);
}

void TcwFm::detachMemoryWindow() {
    memoryWindow = nullptr;
    memoryDText = nullptr;
    saveKeyerSettings = nullptr;
}

void TcwFm::showKeyerSettings(const settings::KeyerSettings& file) {
    platform::Button* const buttons[] = {Button11, Button13, Button14,
                                         Button21, Button22, Button23};
    for (int i = 0; i < settings::KeyerSettings::kMemories; ++i)
        buttons[i]->setText(settings::messageButtonCaption(file.names[i], i + 1));
    Button24->setText(settings::callSignCaption(file.callSign));

    // The speed box's change handling recomputes the speed model with the factor it finds now.
    SpinEdit1->setValue(settings::lineInteger(file.speed));
    SpinEdit2->setValue(settings::lineInteger(file.factor));

    // The message boxes take the first three lines whole.
    Edit2->setText(file.messages[0]);
    Edit3->setText(file.messages[1]);
    Edit4->setText(file.messages[2]);
}

int TcwFm::speedBoxValue() const {
    return SpinEdit1->value();
}

int TcwFm::factorBoxValue() const {
    return SpinEdit2->value();
}

void TcwFm::chooseKeyingLine() {
    const QString before = Keying_Line;
    // The port opens with the line that is not the keying line at the level of its control
    // mode, which may be key down on it: a line that becomes the keying line is put at key up at
    // once. The store takes the new line before it writes the file, so this holds also when the
    // write fails.
    const auto releaseNewLine = [this, &before] {
        if (Keying_Line != before)
            keyer::keyUp(keyer::keyLineFromText(Keying_Line.toStdString()), *ComPort1);
    };
    try {
        storeKeyingLineChoice();
    } catch (...) {
        releaseNewLine();
        throw;
    }
    releaseNewLine();
    // The line now in force, said where it changed (an arrow on the Other page, the first
    // showing of the window): the focus stays on the page.
    if (Keying_Line != before)
        platform::say(
            memoryWindow ? memoryWindow : this,
            QStringLiteral("Keying line now %1: the transmitter is keyed on %1.").arg(Keying_Line));
}
