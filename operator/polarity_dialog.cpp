/*
 * Builds the dialog for the keying polarity, the PTT line with its times, and the paddle, and
 * hands the choices back through the chosen functions. Each combo box row carries its enum value
 * as item data, which is how settings are put in and read out, whatever the row order. OK goes
 * through tryAccept(), which can refuse and keep the dialog open. While a contacts source is set,
 * a timer reads it with the choices as they stand in the dialog, so the indicator follows an edit
 * before OK is pressed.
 */
#include "operator/polarity_dialog.h"

#include "operator/paddle_probe.h"
#include "platform/widgets/accessibility.h"
#include "platform/widgets/choice_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The range is set before the value: a new spin box runs from 0 to 99, so a stored 150 ms would be
// cut to 99 if it were put in first. A value beyond kPttTimeMaxMs is cut to that bound.
QSpinBox* msBox(int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(0, settings::kPttTimeMaxMs);
    box->setSingleStep(10);
    box->setSuffix(QStringLiteral(" ms"));
    box->setValue(value);
    return box;
}

// Returns the box without rows; the constructor adds them, each with its enum value as data,
// before anything is selected. The parent owns the box.
QComboBox* choiceBox(QWidget* parent, const QString& name, const QString& description) {
    auto* box = new platform::ChoiceBox(parent);
    box->setAccessibleName(name);
    box->setAccessibleDescription(description);
    return box;
}

// findData() gives -1 for a value no row carries, and the bound turns that into row 0. The first
// row added is therefore the fallback, and the order of the addItem() calls matters.
void choose(QComboBox* box, int value) {
    box->setCurrentIndex(std::max(0, box->findData(value)));
}

// The counterpart of choose(): T must be the enum whose values were stored in this box's rows,
// since the cast checks nothing. A box with no current row yields the enum's value 0.
template <class T> T chosenOf(const QComboBox* box) {
    return static_cast<T>(box->currentData().toInt());
}

// With only the dit contact pressed this gives "dit closed / dah open". readContacts() compares
// this text to find a change, so it must hold nothing that varies while the contacts stay the
// same.
QString contactsText(const keyer::Contacts& c) {
    const auto state = [](bool closed) {
        return closed ? QStringLiteral("closed") : QStringLiteral("open");
    };
    return QStringLiteral("dit %1 / dah %2").arg(state(c.dit), state(c.dah));
}

} // namespace

// With an empty keying line neither DTR nor RTS matches it, so both are offered for PTT.
KeyingPolarityDialog::KeyingPolarityDialog(settings::KeyDownLevel level, QWidget* parent)
    : KeyingPolarityDialog(level, settings::PttSettings{}, QString(), parent) {}

// Every widget gets the dialog or a child of it as parent, so Qt deletes them all with it. The
// rows are filled in first, then selected, then laid out.
KeyingPolarityDialog::KeyingPolarityDialog(settings::KeyDownLevel level,
                                           const settings::PttSettings& ptt,
                                           const QString& keyingLine, QWidget* parent)
    : QDialog(parent), m_cleared(new QRadioButton(this)), m_asserted(new QRadioButton(this)),
      m_pttLine(new platform::ChoiceBox(this)), m_lead(msBox(ptt.leadMs, this)),
      m_tail(msBox(ptt.tailMs, this)), m_warning(new QLabel(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)),
      m_paddleEnabled(new QCheckBox(QStringLiteral("Send with a &paddle"), this)),
      m_paddlePort(new QLineEdit(this)),
      m_dit(choiceBox(this, QStringLiteral("Dit contact"),
                      QStringLiteral("The status line of the port the dit contact is wired to."))),
      m_dah(choiceBox(this, QStringLiteral("Dah contact"),
                      QStringLiteral("The status line of the port the dah contact is wired to."))),
      m_closed(choiceBox(this, QStringLiteral("Closed contact"),
                         QStringLiteral("Which level of the inputs is a closed contact."))),
      m_supply(choiceBox(this, QStringLiteral("Paddle supply"),
                         QStringLiteral("A line of the paddle's port held asserted as the "
                                        "contacts' supply; None when the paddle needs none."))),
      m_mode(choiceBox(this, QStringLiteral("Paddle mode"),
                       QStringLiteral("How the two contacts key the transmitter."))),
      m_swap(new QCheckBox(QStringLiteral("S&wap dit and dah"), this)),
      m_contacts(new platform::ValueLabel(this)), m_problem(new QLabel(this)),
      m_indicatorTimer(new QTimer(this)), m_keyingLine(keyingLine) {
    setWindowTitle(QStringLiteral("Keying Polarity"));
    setModal(true);

    m_cleared->setText(QStringLiteral("Key down = line cleared (as designed)"));
    m_asserted->setText(QStringLiteral("Key down = line asserted (common transistor/opto "
                                       "interfaces)"));
    (level == settings::KeyDownLevel::Asserted ? m_asserted : m_cleared)->setChecked(true);

    // The PTT line is never the keying line: only the other one is offered. The box is read by a
    // screen reader with its value (a plain combo box is read by its label alone).
    m_pttLine->addItem(QStringLiteral("None"), static_cast<int>(settings::PttLine::None));
    for (settings::PttLine line : {settings::PttLine::DTR, settings::PttLine::RTS}) {
        const QString name = settings::pttLineText(line);
        // A line already stored as PTT stays in the list even if it is the keying line, so the box
        // shows the stored setting rather than falling back to None. With DTR keying and None
        // stored, the rows are None and RTS.
        if (name != keyingLine || line == ptt.line)
            m_pttLine->addItem(name, static_cast<int>(line));
    }
    m_pttLine->setCurrentIndex(std::max(0, m_pttLine->findData(static_cast<int>(ptt.line))));
    m_pttLine->setAccessibleName(QStringLiteral("PTT line"));
    m_pttLine->setAccessibleDescription(
        QStringLiteral("The serial line that switches the transmitter to transmit; None for a "
                       "keying line alone."));
    m_lead->setAccessibleName(QStringLiteral("PTT lead"));
    m_lead->setAccessibleDescription(
        QStringLiteral("How long PTT is on before the first element, in milliseconds."));
    m_tail->setAccessibleName(QStringLiteral("PTT tail"));
    m_tail->setAccessibleDescription(
        QStringLiteral("How long PTT stays on after the last element, in milliseconds."));
    m_cleared->setAccessibleName(m_cleared->text());
    m_asserted->setAccessibleName(m_asserted->text());

    m_warning->setTextFormat(Qt::PlainText);
    m_warning->setWordWrap(true);
    m_warning->setText(QStringLiteral(
        "Warning: with the wrong choice the transmitter is keyed the whole time the program "
        "runs and is not sending, and every character is keyed inverted. The choice takes effect "
        "as soon as you press OK. Check the keying line with a meter or a dummy load before you "
        "connect the rig. The PTT line is on at the same level as key down; both lines rest at "
        "key up and PTT off."));
    // No name of its own: a screen reader reads the warning itself as the dialog opens.

    // The paddle.
    for (settings::PaddleInput input : {settings::PaddleInput::DSR, settings::PaddleInput::CTS,
                                        settings::PaddleInput::DCD, settings::PaddleInput::RI}) {
        // Both boxes offer all four inputs, so the same one can be picked twice for a moment, as
        // when the two are being exchanged. PaddleProbe::read() answers such a pair with a reason
        // instead of contacts.
        m_dit->addItem(settings::paddleInputText(input), static_cast<int>(input));
        m_dah->addItem(settings::paddleInputText(input), static_cast<int>(input));
    }
    m_closed->addItem(QStringLiteral("Asserted"),
                      static_cast<int>(settings::PaddleClosedLevel::Asserted));
    m_closed->addItem(QStringLiteral("Cleared"),
                      static_cast<int>(settings::PaddleClosedLevel::Cleared));
    // None comes first and so is what choose() falls back to: an unknown stored value asserts no
    // line.
    for (settings::PaddleSupply supply :
         {settings::PaddleSupply::None, settings::PaddleSupply::DTR, settings::PaddleSupply::RTS})
        m_supply->addItem(settings::paddleSupplyText(supply), static_cast<int>(supply));
    const std::pair<keyer::PaddleMode, const char*> modes[] = {
        {keyer::PaddleMode::IambicB, "Iambic B"},
        {keyer::PaddleMode::IambicA, "Iambic A"},
        {keyer::PaddleMode::Ultimatic, "Ultimatic"},
        {keyer::PaddleMode::Bug, "Bug"},
        {keyer::PaddleMode::Straight, "Straight"}};
    // The rows follow the order of this table, not of the enum; Iambic B, being first, is the
    // fallback for an unknown mode.
    for (const auto& [mode, text] : modes)
        m_mode->addItem(QString::fromLatin1(text), static_cast<int>(mode));
    m_paddleEnabled->setAccessibleName(QStringLiteral("Send with a paddle"));
    m_paddleEnabled->setAccessibleDescription(
        QStringLiteral("Keys the transmitter from a paddle on the serial port's inputs."));
    m_paddlePort->setPlaceholderText(QStringLiteral("the keying port"));
    m_paddlePort->setAccessibleName(QStringLiteral("Paddle port"));
    m_paddlePort->setAccessibleDescription(
        QStringLiteral("The serial port the paddle is wired to, as COM2 or a device path; empty "
                       "for the keying port."));
    m_swap->setAccessibleName(QStringLiteral("Swap dit and dah"));
    m_swap->setAccessibleDescription(
        QStringLiteral("Exchanges the two contacts, for a left-handed operator."));
    m_contacts->setTextFormat(Qt::PlainText);
    m_contacts->setAccessibleName(QStringLiteral("Paddle contacts"));
    m_contacts->setAccessibleDescription(
        QStringLiteral("The paddle's contacts as they are now, read from the port without keying "
                       "anything."));
    // A label takes no focus by default; this lets the Tab key reach the contacts so that they can
    // be read on demand.
    m_contacts->setFocusPolicy(Qt::TabFocus);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    // Hidden means that nothing has been refused; paddleProblem() relies on this state.
    m_problem->hide();
    // This has to follow the filling of the boxes, because choose() can only select rows that
    // exist. The defaults stand until the caller passes the real settings.
    setPaddle(settings::PaddleSettings{}, QString());

    auto* paddleGroup = new QGroupBox(QStringLiteral("Paddle"), this);
    auto* paddleForm = new QFormLayout(paddleGroup);
    paddleForm->addRow(m_paddleEnabled);
    // The buddy makes the letter after "&" in the label move the focus to the field, so these
    // letters should stay distinct across the whole dialog.
    const auto row = [&](const QString& text, QWidget* field) {
        auto* label = new QLabel(text, paddleGroup);
        label->setBuddy(field);
        paddleForm->addRow(label, field);
    };
    row(QStringLiteral("P&ort:"), m_paddlePort);
    row(QStringLiteral("&Dit:"), m_dit);
    row(QStringLiteral("D&ah:"), m_dah);
    row(QStringLiteral("&Closed:"), m_closed);
    row(QStringLiteral("&Supply:"), m_supply);
    row(QStringLiteral("&Mode:"), m_mode);
    paddleForm->addRow(m_swap);
    row(QStringLiteral("Contacts:"), m_contacts);
    paddleForm->addRow(m_problem);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_cleared);
    layout->addWidget(m_asserted);
    auto* form = new QFormLayout;
    auto* pttLabel = new QLabel(QStringLiteral("&PTT line:"), this);
    pttLabel->setBuddy(m_pttLine);
    auto* leadLabel = new QLabel(QStringLiteral("PTT &lead:"), this);
    leadLabel->setBuddy(m_lead);
    auto* tailLabel = new QLabel(QStringLiteral("PTT &tail:"), this);
    tailLabel->setBuddy(m_tail);
    form->addRow(pttLabel, m_pttLine);
    form->addRow(leadLabel, m_lead);
    form->addRow(tailLabel, m_tail);
    layout->addLayout(form);
    layout->addWidget(m_warning);
    layout->addWidget(paddleGroup);
    layout->addWidget(m_buttons);

    // Tab goes down the dialog as it reads.
    setTabOrder(m_cleared, m_asserted);
    setTabOrder(m_asserted, m_pttLine);
    setTabOrder(m_pttLine, m_lead);
    setTabOrder(m_lead, m_tail);
    setTabOrder(m_tail, m_paddleEnabled);
    setTabOrder(m_paddleEnabled, m_paddlePort);
    setTabOrder(m_paddlePort, m_dit);
    setTabOrder(m_dit, m_dah);
    setTabOrder(m_dah, m_closed);
    setTabOrder(m_closed, m_supply);
    setTabOrder(m_supply, m_mode);
    setTabOrder(m_mode, m_swap);
    setTabOrder(m_swap, m_contacts);
    setTabOrder(m_contacts, m_buttons->button(QDialogButtonBox::Ok));
    setTabOrder(m_buttons->button(QDialogButtonBox::Ok),
                m_buttons->button(QDialogButtonBox::Cancel));

    // The timer is only set up here; setContactsSource() starts it once there is something to
    // read.
    m_indicatorTimer->setInterval(kIndicatorPeriodMs);
    connect(m_indicatorTimer, &QTimer::timeout, this, &KeyingPolarityDialog::readContacts);
    // Connected to tryAccept() rather than accept(), so that OK closes the dialog only after the
    // paddle settings have passed the check.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &KeyingPolarityDialog::tryAccept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The two radio buttons share a parent and so exclude each other; looking at one of them is
// enough.
settings::KeyDownLevel KeyingPolarityDialog::chosen() const {
    return m_asserted->isChecked() ? settings::KeyDownLevel::Asserted
                                   : settings::KeyDownLevel::Cleared;
}

settings::PttSettings KeyingPolarityDialog::chosenPtt() const {
    return {static_cast<settings::PttLine>(m_pttLine->currentData().toInt()), m_lead->value(),
            m_tail->value()};
}

// Only fills the fields. The indicator picks up the new settings at its next reading, and the
// keying port is kept for the comparison in tryAccept().
void KeyingPolarityDialog::setPaddle(const settings::PaddleSettings& s, const QString& keyingPort) {
    m_keyingPort = keyingPort;
    m_paddleEnabled->setChecked(s.enabled);
    m_paddlePort->setText(s.port);
    choose(m_dit, static_cast<int>(s.dit));
    choose(m_dah, static_cast<int>(s.dah));
    choose(m_closed, static_cast<int>(s.closed));
    choose(m_supply, static_cast<int>(s.supply));
    choose(m_mode, static_cast<int>(s.mode));
    m_swap->setChecked(s.swap);
}

settings::PaddleSettings KeyingPolarityDialog::chosenPaddle() const {
    settings::PaddleSettings s;
    s.enabled = m_paddleEnabled->isChecked();
    // Trimmed so that a field holding only spaces counts as empty, which stands for the keying
    // port.
    s.port = m_paddlePort->text().trimmed();
    s.dit = chosenOf<settings::PaddleInput>(m_dit);
    s.dah = chosenOf<settings::PaddleInput>(m_dah);
    s.closed = chosenOf<settings::PaddleClosedLevel>(m_closed);
    s.supply = chosenOf<settings::PaddleSupply>(m_supply);
    s.mode = chosenOf<keyer::PaddleMode>(m_mode);
    s.swap = m_swap->isChecked();
    return s;
}

QString KeyingPolarityDialog::paddleProblem() const {
    // isHidden() tells whether the label itself was hidden, whereas isVisible() would also be
    // false while the dialog is not on screen and would lose the message.
    return m_problem->isHidden() ? QString() : m_problem->text();
}

void KeyingPolarityDialog::tryAccept() {
    // The choices are checked whether or not the paddle is enabled: settings that are kept are
    // settings that can be used once it is.
    const settings::PaddleSettings s = chosenPaddle();
    // The PTT line is the one now selected in the dialog, not the one it was opened with, so a
    // clash is judged on the choices that would be kept together. The keying line cannot be
    // changed here and comes from the constructor.
    const QString problem =
        settings::paddleSettingsProblem(s, keyer::keyLineFromText(m_keyingLine.toStdString()),
                                        chosenPtt().line, paddleOnKeyingPort(s.port, m_keyingPort));
    if (problem.isEmpty()) {
        accept();
        return;
    }
    m_problem->setText(problem);
    m_problem->show();
    // Spoken as well as shown, since the focus stays where it was and a label that appears
    // elsewhere could go unnoticed.
    platform::say(this, problem);
}

// An empty source ends the indicator. Clearing the text also makes the first reading from a later
// source count as a first one, which is not spoken.
void KeyingPolarityDialog::setContactsSource(ContactsSource source) {
    m_source = std::move(source);
    if (!m_source) {
        m_indicatorTimer->stop();
        m_contacts->clear();
        return;
    }
    // Read once at once, so the field is not blank for the timer's first period.
    readContacts();
    m_indicatorTimer->start();
}

void KeyingPolarityDialog::readContacts() {
    if (!m_source)
        return;
    QString why;
    // The source fills in why when it returns nothing, and the reason then takes the place of the
    // contacts in the field.
    const std::optional<keyer::Contacts> c = m_source(chosenPaddle(), why);
    const QString text = c ? contactsText(*c) : QStringLiteral("not read: ") + why;
    // Without this return an unchanged state would be spoken again at every tick. A reason that
    // stays the same is likewise told once.
    if (text == m_contacts->text())
        return;
    // Taken before setText(), after which the field is no longer empty. The first reading only
    // shows the state at the start, so it is not announced as a change.
    const bool first = m_contacts->text().isEmpty();
    m_contacts->setText(text);
    // A change is told to the screen reader as it comes: the operator presses the paddle and
    // hears which contact closed.
    if (!first)
        platform::say(this, QStringLiteral("Paddle ") + text);
}
