#pragma once

#include <QAccessible>
#include <QLabel>
#include <QWidget>

#include <utility>

// The screen reader's name of the label in `parent` whose text contains `part`, next to that
// text: equal when the label reads as itself (a dialog's sentence, which a screen reader says as
// the dialog opens). An empty pair where no such label is there.
inline std::pair<QString, QString> labelNameAndText(const QWidget* parent, const QString& part) {
    for (const QLabel* label : parent->findChildren<QLabel*>()) {
        if (label->text().contains(part))
            return {QAccessible::queryAccessibleInterface(const_cast<QLabel*>(label))
                        ->text(QAccessible::Name),
                    label->text()};
    }
    return {};
}
