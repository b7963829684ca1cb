#include "app/program.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kStyleName = QStringLiteral("Auric");
}

bool selectStyle(const QString& name) {
    const QDir styles(QStringLiteral(":/styles"));
    for (const QString& file : styles.entryList({QStringLiteral("*.qss")}, QDir::Files)) {
        if (QFileInfo(file).completeBaseName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QFile qss(styles.filePath(file));
        if (!qss.open(QIODevice::ReadOnly))
            return false;
        qApp->setStyleSheet(QString::fromUtf8(qss.readAll()));
        return true;
    }
    return false;
}

Program::Program(OperatorSeams seams) {
    platform::DialogPresenter* dialogs = seams.dialogs;
    if (!selectStyle(kStyleName))
        dialogs->styleNotFound(QStringLiteral("Style '%1' not found").arg(kStyleName));
    m_cwFm = std::make_unique<TcwFm>(std::move(seams));
    m_keyerControl = std::make_unique<TkeyerControl>(*m_cwFm);
}

// The memory window refers to the operator window: destroy it first.
Program::~Program() {
    m_keyerControl.reset();
}
