#pragma once

#include <QFrame>
#include <QVector>

#include <functional>

namespace platform {

class ValueLabel;

// Status bar of fixed-width panels with centred text; the last panel takes the rest of the bar.
class StatusBar : public QFrame {
public:
    StatusBar(const QVector<int>& widths, QWidget* parent = nullptr);

    // Runs after every change of the bar's size, once the panels are placed again.
    std::function<void()> onResize;

    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);
    QString panelToolTip(int index) const;
    void setPanelToolTip(int index, const QString& tip);
    // What a panel's text is, read by a screen reader before the text itself.
    void setPanelName(int index, const QString& name);
    // Words a screen reader reads in place of a panel's shown text (empty: the text).
    void setPanelSpokenText(int index, const QString& spoken);
    QString panelReading(int index) const;
    // The bar's own name, which a screen reader's "read the status bar" says before the panels:
    // the state of the whole program in one sentence. Nothing on the screen changes.
    void setSummary(const QString& summary);
    int panelCount() const { return m_panels.size(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePanels();
    QVector<int> m_widths;
    QVector<ValueLabel*> m_panels;
};

} // namespace platform
