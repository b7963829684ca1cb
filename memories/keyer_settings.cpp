#include "memories/ozocwinputforms.h"

#include "keyer/conversions.h"
#include "operator/morse.h"
#include "platform/widgets/accessibility.h"
#include "platform/widgets/exception_catcher.h"
#include "settings/keyer_settings_file.h"
#include "settings/text_file.h"

#include <QDir>

namespace {

// A box's lines are separated by LF then CR.
QString withLine(const std::exception& error, const QString& line) {
    return platform::errorBoxText(QString::fromUtf8(error.what())) + QStringLiteral("\n\r") + line;
}

} // namespace

// LOAD hands the lines of the keyer settings file out to this window and to the operator
// window, in this order; an error at the speed or factor line ends it there.
void TkeyerControl::Button6Click() {
    const QString folder = m_cwFm.settingsFolder();
    const bool exists = settings::keyerSettingsFileExists(folder);
    const settings::KeyerSettings file = settings::readKeyerSettingsFile(folder);
    const auto names = nameFields();
    const auto messages = messageFields();
    for (int i = 0; i < settings::KeyerSettings::kMemories; ++i)
        names[i]->setText(file.names[i]);
    for (int i = 0; i < settings::KeyerSettings::kMemories; ++i)
        messages[i]->setText(file.messages[i]); // each field holds its first 24 characters
    Edit13->setText(file.callSign);

    try {
        m_cwFm.showKeyerSettings(file);
    } catch (const keyer::ConvertError& e) {
        if (exists)
            throw;
        // At the first start the speed line of a file that is not there reads as empty: the box
        // tells why, and how the file comes to be.
        throw keyer::ConvertError(
            withLine(e, QStringLiteral("The keyer settings file %1 does not exist yet: SAVE "
                                       "(Ctrl+S) creates it.")
                            .arg(QDir::toNativeSeparators(settings::keyerSettingsPath(folder))))
                .toStdString());
    }
}

// SAVE writes memories A to F (never G and H), the call sign and the operator window's speed
// and factor as their boxes read them.
void TkeyerControl::Button7Click() {
    settings::KeyerSettings file;
    const auto names = nameFields();
    const auto messages = messageFields();
    for (int i = 0; i < settings::KeyerSettings::kMemories; ++i) {
        file.messages[i] = messages[i]->text();
        file.names[i] = names[i]->text();
    }
    file.callSign = Edit13->text();
    file.speed = QString::number(m_cwFm.speedBoxValue());
    file.factor = QString::number(m_cwFm.factorBoxValue());
    const QString folder = m_cwFm.settingsFolder();
    try {
        settings::writeKeyerSettingsFile(folder, file);
    } catch (const settings::FileError& e) {
        // The file is replaced in one step: a write that fails leaves it as it was.
        throw settings::FileError(
            withLine(e, QStringLiteral("Nothing was saved: the keyer settings file %1 could not "
                                       "be written.")
                            .arg(QDir::toNativeSeparators(settings::keyerSettingsPath(folder))))
                .toStdString());
    }
    // A save that worked is heard too, from the window the operator works in.
    platform::say(isActiveWindow() ? static_cast<QWidget*>(this) : &m_cwFm,
                  QStringLiteral("Saved"));
}
