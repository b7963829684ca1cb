#pragma once

#include "settings/sidetone_settings.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

// The modal dialog of "Configure" > "Sidetone": whether a tone follows the key on the sound card,
// its pitch and its volume, and a test tone that lets the operator hear whether the sound works.
class SidetoneDialog : public QDialog {
public:
    // The test tone's sound: `start` sounds it at `hz` and `percent` until `stop` (false, with
    // the reason in `why`, when the sound output failed). Without them there is no test tone.
    struct TestTone {
        std::function<bool(int hz, int percent, QString& why)> start;
        std::function<void()> stop;
    };
    static constexpr int kTestToneMs = 1000;

    explicit SidetoneDialog(const settings::SidetoneSettings& now, QWidget* parent = nullptr,
                            TestTone test = {});
    ~SidetoneDialog() override;

    // The settings in `now` with the choices of the dialog.
    settings::SidetoneSettings chosen() const;

    QCheckBox* enabledChoice() const { return m_enabled; }
    QSpinBox* pitchChoice() const { return m_pitch; }
    QSpinBox* volumeChoice() const { return m_volume; }
    QPushButton* testButton() const { return m_testButton; }
    // What the last test tone did, in words (also said to the screen reader).
    QLabel* testResult() const { return m_testResult; }
    QDialogButtonBox* buttons() const { return m_buttons; }

    void done(int result) override;

private:
    void startTestTone();
    void endTestTone();
    void tell(const QString& text);

    settings::SidetoneSettings m_now;
    TestTone m_test;
    QCheckBox* m_enabled;
    QSpinBox* m_pitch;
    QSpinBox* m_volume;
    QPushButton* m_testButton;
    QLabel* m_testResult;
    QTimer* m_testTimer;
    QDialogButtonBox* m_buttons;
    int m_testPitch = 0;
    int m_testVolume = 0;
};
