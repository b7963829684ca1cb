#include "platform/widgets/serial_setup_dialog.h"

#include "platform/serial/com_port.h"
#include "platform/serial/serial_port_backend.h"
#include "platform/widgets/accessibility.h"
#include "platform/widgets/choice_box.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValidator>

namespace platform {

using namespace settings;

namespace {

// "COMn" for /dev/ttyS<n-1>, the name the serial component opens as that device.
QString comName(const QString& systemLocation) {
    static const QRegularExpression ttyS(QStringLiteral("^/dev/ttyS(\\d+)$"));
    const QRegularExpressionMatch m = ttyS.match(systemLocation);
    if (!m.hasMatch())
        return QString();
    return QStringLiteral("COM%1").arg(m.captured(1).toInt() + 1);
}

QString stableName(const QString& systemLocation, const QString& byIdFolder) {
    const QString target = QFileInfo(systemLocation).canonicalFilePath();
    if (target.isEmpty())
        return QString();
    const QDir folder(byIdFolder);
    for (const QFileInfo& link :
         folder.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (link.isSymLink() && link.canonicalFilePath() == target)
            return link.absoluteFilePath();
    }
    return QString();
}

// Fills `box` with the texts of a setting's values, in enum order, and selects `current`.
template <typename Enum> void fill(QComboBox* box, int count, QString (*text)(Enum), Enum current) {
    for (int i = 0; i < count; ++i)
        box->addItem(text(static_cast<Enum>(i)), i);
    box->setCurrentIndex(static_cast<int>(current));
}

template <typename Enum> Enum chosen(const QComboBox* box) {
    return static_cast<Enum>(box->currentData().toInt());
}

// A port name is stored as one line of the serial settings file: a line break in it would start
// lines of their own there. The port field takes no control character and no line or paragraph
// separator; an edit or paste that holds one is refused whole.
class PortNameValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        for (QChar c : input) {
            const QChar::Category kind = c.category();
            if (kind == QChar::Other_Control || kind == QChar::Separator_Line ||
                kind == QChar::Separator_Paragraph)
                return Invalid;
        }
        return Acceptable;
    }
};

} // namespace

QVector<PortEntry> portEntries(const QVector<SerialDevice>& devices, const QString& byIdFolder) {
    QVector<PortEntry> entries;
    for (const SerialDevice& d : devices) {
        QString name = stableName(d.systemLocation, byIdFolder);
        if (name.isEmpty())
            name = comName(d.systemLocation);
        if (name.isEmpty())
            name = QFileInfo(d.systemLocation).fileName();
        entries.push_back({name, d.systemLocation, d.description});
    }
    return entries;
}

QVector<SerialDevice> systemSerialDevices() {
    QVector<SerialDevice> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices.push_back({info.systemLocation(), info.description()});
    return devices;
}

SerialChoices choicesOf(const SerialSettings& s) {
    return {s.port, s.baudRate, s.dataBits, s.stopBits, s.parity, flowControl(s)};
}

SerialSettings withChoices(SerialSettings current, const SerialChoices& c) {
    current.port = c.port;
    current.baudRate = c.baudRate;
    current.dataBits = c.dataBits;
    current.stopBits = c.stopBits;
    current.parity = c.parity;
    applyFlowControl(c.flowControl, current);
    return current;
}

void applyChoices(TComPort& port, const SerialChoices& c) {
    port.applySettings(withChoices(port.settings(), c));
}

SerialSetupDialog::SerialSetupDialog(const SerialSettings& current, const QVector<PortEntry>& ports,
                                     QWidget* parent)
    : QDialog(parent), m_portList(new QTreeWidget(this)), m_port(new QLineEdit(this)),
      m_baudRate(new ChoiceBox(this)), m_dataBits(new ChoiceBox(this)),
      m_stopBits(new ChoiceBox(this)), m_parity(new ChoiceBox(this)),
      m_flowControl(new ChoiceBox(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("Serial Port Setup"));

    m_portList->setColumnCount(3);
    m_portList->setHeaderLabels(
        {QStringLiteral("Port"), QStringLiteral("Device"), QStringLiteral("Description")});
    m_portList->setRootIsDecorated(false);
    QTreeWidgetItem* inForce = nullptr;
    for (const PortEntry& e : ports) {
        auto* item = new QTreeWidgetItem(m_portList, {e.name, e.device, e.description});
        if (!inForce && e.name == current.port)
            inForce = item;
    }
    // The port in force is the list's current row from the start: a list without a current row
    // makes its first row current when it takes the focus, which would put that port into the
    // field. A port the system does not list (unplugged, or named by a path) heads the list.
    if (!inForce) {
        inForce = new QTreeWidgetItem(
            {current.port, current.port.isEmpty() ? QString() : devicePathForPort(current.port),
             QStringLiteral("not detected")});
        m_portList->insertTopLevelItem(0, inForce);
    }
    m_portList->setCurrentItem(inForce);
    m_portList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A row chosen from the list fills the port field; the field also takes any typed name or
    // path.
    connect(m_portList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            m_port->setText(item->text(0));
    });
    m_port->setText(current.port);
    m_port->setValidator(new PortNameValidator(m_port));

    fill(m_baudRate, 16, &baudRateText, current.baudRate);
    fill(m_dataBits, 4, &dataBitsText, current.dataBits);
    fill(m_stopBits, 3, &stopBitsText, current.stopBits);
    fill(m_parity, 5, &parityText, current.parity);
    FlowControl (*flowOf)(const SerialSettings&) = &flowControl;
    QString (*flowText)(FlowControl) = &flowControlText;
    fill(m_flowControl, 4, flowText, flowOf(current));

    // Each field is named by its row label (the label's buddy), so that a screen reader reads
    // what it sets, and then the value it holds.
    const std::pair<QString, QWidget*> rows[] = {
        {QStringLiteral("Port"), m_port},          {QStringLiteral("Bit rate"), m_baudRate},
        {QStringLiteral("Data bits"), m_dataBits}, {QStringLiteral("Stop bits"), m_stopBits},
        {QStringLiteral("Parity"), m_parity},      {QStringLiteral("Flow control"), m_flowControl},
    };
    auto* form = new QFormLayout;
    for (const auto& [label, field] : rows)
        form->addRow(label, field);
    nameControl(m_portList, QStringLiteral("Serial ports"),
                QStringLiteral("Choosing a port puts its name into the Port field."));
    // Said plainly, because the stored choice is kept as it is but not put in force.
    auto* lines = new QLabel(
        QStringLiteral("vuzAZ drives DTR and RTS itself (the keying line and the PTT line), so "
                       "hardware flow control never takes them: with Hardware chosen the keyer "
                       "still keys, and the choice is only stored."),
        this);
    lines->setTextFormat(Qt::PlainText);
    lines->setWordWrap(true);
    // No name of its own: a screen reader reads the sentence itself as the dialog opens.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_portList);
    layout->addLayout(form);
    layout->addWidget(lines);
    layout->addWidget(m_buttons);
    // The dialog opens in the port field, so that a screen reader reads the port in force first.
    m_port->setFocus();
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

SerialChoices SerialSetupDialog::choices() const {
    return {m_port->text().trimmed(),     chosen<BaudRate>(m_baudRate),
            chosen<DataBits>(m_dataBits), chosen<StopBits>(m_stopBits),
            chosen<Parity>(m_parity),     chosen<FlowControl>(m_flowControl)};
}

std::optional<SerialChoices> askSerialChoices(const SerialSettings& shown, QWidget* parent) {
    SerialSetupDialog dialog(shown, portEntries(systemSerialDevices()), parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choices();
}

} // namespace platform
