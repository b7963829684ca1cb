/*
 * Lets the operator edit the sidetone's switch, pitch and volume, and hear the values shown before
 * accepting them. The caller supplies the tone through start and stop callbacks and reads the
 * result from chosen(); nothing here stores settings. The single-shot timer also serves as the
 * state: while it is active a test tone is sounding and a stop is still owed. Timeout, a new test,
 * closing and destruction each settle that debt.
 */
#include "operator/sidetone_dialog.h"

#include "platform/widgets/accessibility.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

SidetoneDialog::SidetoneDialog(const settings::SidetoneSettings& now, QWidget* parent,
                               TestTone test)
    : QDialog(parent), m_now(now), m_test(std::move(test)),
      m_enabled(new QCheckBox(QStringLiteral("Sound a sidetone on the sound card"), this)),
      m_pitch(new QSpinBox(this)), m_volume(new QSpinBox(this)),
      m_testButton(new QPushButton(QStringLiteral("&Test tone"), this)),
      m_testResult(new QLabel(this)), m_testTimer(new QTimer(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("Sidetone"));
    setModal(true);

    m_enabled->setChecked(now.enabled);
    // The range must come before the value: a new spin box spans 0 to 99, so a pitch of 600 set
    // first would be cut to 99.
    m_pitch->setRange(settings::kSidetonePitchMin, settings::kSidetonePitchMax);
    m_pitch->setSingleStep(10);
    m_pitch->setSuffix(QStringLiteral(" Hz"));
    m_pitch->setValue(now.pitch);
    m_pitch->setAccessibleName(QStringLiteral("Pitch"));
    m_volume->setRange(0, settings::kSidetoneVolumeMax);
    m_volume->setSuffix(QStringLiteral(" %"));
    m_volume->setValue(now.volume);
    m_volume->setAccessibleName(QStringLiteral("Volume"));

    // Enter stays OK's; the test tone is its own key (Alt+T, or Space on the button).
    m_testButton->setAutoDefault(false);
    platform::nameControl(m_testButton, QStringLiteral("Test tone"),
                          QStringLiteral("Sounds the tone at this pitch and volume for a second. "
                                         "Keys nothing."));
    m_testButton->setEnabled(static_cast<bool>(m_test.start));
    m_testResult->setWordWrap(true);
    m_testTimer->setSingleShot(true);
    m_testTimer->setInterval(kTestToneMs);
    connect(m_testTimer, &QTimer::timeout, this, [this] { endTestTone(); });
    connect(m_testButton, &QPushButton::clicked, this, [this] { startTestTone(); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Pitch:"), m_pitch);
    form->addRow(QStringLiteral("Volume:"), m_volume);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(m_testButton);
    testRow->addWidget(m_testResult, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_enabled);
    layout->addLayout(form);
    layout->addLayout(testRow);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Covers a dialog destroyed without passing through done(). After done() the timer is inactive, so
// the tone is not stopped twice.
SidetoneDialog::~SidetoneDialog() {
    // Never left sounding when the dialog goes.
    if (m_testTimer->isActive() && m_test.stop)
        m_test.stop();
}

// OK, Cancel and Escape all end here. Stopping the timer first keeps endTestTone() from reporting
// a tone that was cut short.
void SidetoneDialog::done(int result) {
    if (m_testTimer->isActive()) {
        m_testTimer->stop();
        if (m_test.stop)
            m_test.stop();
    }
    QDialog::done(result);
}

// Starts from the settings passed in, so fields without a control here, such as transmitOff, come
// back unchanged.
settings::SidetoneSettings SidetoneDialog::chosen() const {
    settings::SidetoneSettings s = m_now;
    s.enabled = m_enabled->isChecked();
    s.pitch = m_pitch->value();
    s.volume = m_volume->value();
    return s;
}

void SidetoneDialog::startTestTone() {
    if (!m_test.start)
        return;
    // A second press while a tone sounds ends that tone and starts afresh with the values now
    // shown, for a full period.
    if (m_testTimer->isActive()) {
        m_testTimer->stop();
        if (m_test.stop)
            m_test.stop();
    }
    // Kept for the report, as the spin boxes can change while the tone sounds.
    m_testPitch = m_pitch->value();
    m_testVolume = m_volume->value();
    QString why;
    if (!m_test.start(m_testPitch, m_testVolume, why)) {
        tell(QStringLiteral("No test tone: the sound output failed (%1). The sidetone is silent.")
                 .arg(why));
        // The timer was not started, so no stop follows a failed start.
        return;
    }
    // Nothing is said while it sounds, so that the speech does not cover the tone.
    m_testResult->setText(QStringLiteral("Sounding a test tone..."));
    m_testTimer->start();
}

void SidetoneDialog::endTestTone() {
    if (m_test.stop)
        m_test.stop();
    // Pitch 600 and volume 50 give "600 Hz, volume 50 %."; the last percent sign has no digit
    // after it, so arg() leaves it alone.
    QString text =
        QStringLiteral("Test tone played: %1 Hz, volume %2 %.").arg(m_testPitch).arg(m_testVolume);
    text +=
        m_testVolume == 0
            ? QStringLiteral(" Nothing is heard at volume 0 %.")
            : QStringLiteral(" Heard nothing? Check the computer's sound output and its volume.");
    tell(text);
}

void SidetoneDialog::tell(const QString& text) {
    m_testResult->setText(text);
    platform::say(this, text);
}
