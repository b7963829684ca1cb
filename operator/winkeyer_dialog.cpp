/*
 * Lets the operator switch the WinKeyer port on, name its link and copy the resulting full path,
 * and shows the port's state meanwhile. A change of the link text runs updatePath(), which works
 * the path out through chosenLinkPath() and chosen(), so the path on show and the one a caller
 * asks for come from the same steps. News of the port comes in the other way, through showPort(),
 * which can be called repeatedly and sets a label only when its text differs.
 */
#include "operator/winkeyer_dialog.h"

#include "platform/widgets/accessibility.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// An empty `home` stands for the user's home directory. Both folders are stored before the body
// runs, which matters because updatePath() at its end needs them.
WinKeyerPortDialog::WinKeyerPortDialog(const settings::WinKeyerSettings& s, QString settingsFolder,
                                       QWidget* parent, QString home)
    : QDialog(parent), m_settingsFolder(std::move(settingsFolder)),
      m_home(home.isEmpty() ? QDir::homePath() : std::move(home)), m_enabled(new QCheckBox(this)),
      m_link(new QLineEdit(this)), m_path(new QLineEdit(this)),
      m_copy(new QPushButton(QStringLiteral("Copy"), this)), m_host(new platform::ValueLabel(this)),
      m_error(new platform::ValueLabel(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("WinKeyer Port"));
    setModal(true);

    m_enabled->setText(QStringLiteral("Act as a WinKeyer for programs on this computer"));
    m_enabled->setChecked(s.enabled);
    m_link->setText(s.link);
    // Only a hint while the field is empty: chosen() then returns an empty link, not this name.
    m_link->setPlaceholderText(settings::kDefaultWinKeyerLinkName);
    // Read-only rather than disabled, so the path can still take the focus and be selected.
    m_path->setReadOnly(true);
    m_path->setMinimumWidth(360);
    // Stands until the first showPort() brings the actual state.
    m_host->setText(portClosedText());
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_error->setWordWrap(true);

    platform::nameControl(m_enabled, QStringLiteral("WinKeyer port"),
                          QStringLiteral("Loggers that drive a hardware keyer key through "
                                         "this program."));
    platform::nameControl(m_link, QStringLiteral("Link"),
                          QStringLiteral("Where the port's link is made: empty for winkeyer "
                                         "in the settings folder, ~ for the home folder, "
                                         "~/.wine/dosdevices/com5 for COM5 under Wine."));
    platform::nameControl(m_path, QStringLiteral("Port for the logger"),
                          QStringLiteral("The full path of the link, to type into the "
                                         "logger's serial port field."));
    platform::nameControl(m_copy, QStringLiteral("Copy port path"),
                          QStringLiteral("Copies the port's full path to the clipboard."));
    m_host->setAccessibleName(QStringLiteral("Host"));
    m_error->setAccessibleName(QStringLiteral("Last error"));

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_copy);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Link"), m_link);
    form->addRow(QStringLiteral("Port for the logger"), pathRow);
    form->addRow(QStringLiteral("Host"), m_host);
    form->addRow(QStringLiteral("Last error"), m_error);
    // The labels name their fields for the keyboard and the screen reader.
    for (QWidget* field : {static_cast<QWidget*>(m_link), static_cast<QWidget*>(m_host),
                           static_cast<QWidget*>(m_error)})
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(field)))
            label->setBuddy(field);
    // This row holds a layout, which cannot be a label's buddy, so the label is tied to the path
    // field inside it.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(pathRow)))
        label->setBuddy(m_path);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_enabled);
    layout->addLayout(form);
    layout->addWidget(m_buttons);

    connect(m_link, &QLineEdit::textChanged, this, [this] { updatePath(); });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        // Copying changes nothing visible in the dialog, so it is also said.
        QApplication::clipboard()->setText(m_path->text());
        platform::say(this, QStringLiteral("Port path copied"));
    });
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The link text was set before textChanged was connected, so the path has to be filled in once
    // here.
    updatePath();
}

settings::WinKeyerSettings WinKeyerPortDialog::chosen() const {
    // The values go in by position and must keep the order of the struct's fields. Trimming makes
    // a link of spaces alone the same as an empty one.
    return {m_enabled->isChecked(), m_link->text().trimmed()};
}

QString WinKeyerPortDialog::chosenLinkPath() const {
    return settings::winKeyerLinkPath(chosen(), m_settingsFolder, m_home);
}

void WinKeyerPortDialog::updatePath() {
    m_path->setText(chosenLinkPath());
}

void WinKeyerPortDialog::showPort(const PortState& state) {
    QString host = portClosedText();
    // Whether a host is connected counts only while the port is open. An open port without a host,
    // linked at /a/winkeyer, reads "no host (/a/winkeyer)"; a closed one shows no path.
    if (state.open)
        host = state.hostConnected ? hostOpenText() : noHostText();
    if (state.open && !state.linkPath.isEmpty())
        host += QStringLiteral(" (%1)").arg(state.linkPath);
    // Comparing first keeps a repeated call with the same state from announcing the line again.
    if (m_host->text() != host) {
        m_host->setText(host);
        QAccessibleEvent event(m_host, QAccessible::NameChanged);
        platform::announce(event);
    }
    // A cleared error turns back into "none", so an old message does not linger and the row is not
    // left blank.
    const QString error = state.error.isEmpty() ? QStringLiteral("none") : state.error;
    if (m_error->text() != error)
        m_error->setText(error);
}
