#include "platform/widgets/status_bar.h"

#include "platform/widgets/accessibility.h"
#include "platform/widgets/exception_catcher.h"

#include <QAccessibleWidget>

namespace platform {

namespace {

// A screen reader finds the bar as the window's status bar (Orca's "read the status bar").
QAccessibleInterface* statusBarFactory(const QString&, QObject* object) {
    if (auto* bar = dynamic_cast<StatusBar*>(object))
        return new QAccessibleWidget(bar, QAccessible::StatusBar);
    return nullptr;
}

} // namespace

StatusBar::StatusBar(const QVector<int>& widths, QWidget* parent)
    : QFrame(parent), m_widths(widths) {
    static const bool installed = [] {
        QAccessible::installFactory(&statusBarFactory);
        return true;
    }();
    Q_UNUSED(installed);
    for (int i = 0; i < widths.size(); ++i) {
        auto* panel = new ValueLabel(this); // texts from files are shown as they are
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_panels.push_back(panel);
    }
    placePanels();
}

QString StatusBar::panelText(int index) const {
    return m_panels.at(index)->text();
}

void StatusBar::setPanelText(int index, const QString& text) {
    // New text, read as it is until words are given for it.
    m_panels.at(index)->setSpokenText(QString());
    m_panels.at(index)->setText(text);
}

QString StatusBar::panelToolTip(int index) const {
    return m_panels.at(index)->toolTip();
}

void StatusBar::setPanelToolTip(int index, const QString& tip) {
    m_panels.at(index)->setToolTip(tip);
}

void StatusBar::setPanelName(int index, const QString& name) {
    m_panels.at(index)->setAccessibleName(name);
}

void StatusBar::setPanelSpokenText(int index, const QString& spoken) {
    ValueLabel* panel = m_panels.at(index);
    if (panel->spokenText() == (spoken.isEmpty() ? panel->text() : spoken))
        return;
    panel->setSpokenText(spoken);
    QAccessibleEvent event(panel, QAccessible::NameChanged);
    announce(event);
}

QString StatusBar::panelReading(int index) const {
    return m_panels.at(index)->spokenText();
}

void StatusBar::setSummary(const QString& summary) {
    // Told only when it changes: every name change is an event for the screen reader.
    if (accessibleName() != summary)
        setAccessibleName(summary);
}

void StatusBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    placePanels();
    runGuarded(onResize);
}

void StatusBar::placePanels() {
    int x = 0;
    for (int i = 0; i < m_panels.size(); ++i) {
        const bool last = i == m_panels.size() - 1;
        const int w = last ? std::max(0, width() - x) : m_widths.at(i);
        m_panels[i]->setGeometry(x, 0, w, height());
        x += w;
    }
}

} // namespace platform
