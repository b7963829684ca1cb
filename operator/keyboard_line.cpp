#include "operator/morse.h"

#include <QCoreApplication>

#include <utility>

void TcwFm::memo1Change() {
    const QString text = memo1->text();
    const QString last = text.isEmpty() ? QString() : platform::upperAsciiLetters(text.right(1));
    Edit1->setText(last);
    try {
        Send_Character(last.isEmpty() ? '\0' : last.at(0).toLatin1());
    } catch (...) {
        // Whatever goes wrong while a character is keyed is dropped; the send goes on.
    }
}

void TcwFm::Button3Click() {
    memo1->clear();
    memo1->setText(QStringLiteral(" "));
    memo1->setFocus();
}

void TcwFm::sendTextThroughKeyboardLine(const QString& text, SentCharacters sent,
                                        Sender::Measure measure, Sender::Context each) {
    // Measured as one send (or as part of the caller's), nested sends included in its bracket.
    const Sender::Run run(m_sender, measure);
    // Every character is measured as part of this text.
    each.measure = Sender::Measure::CallersSend;
    // `text` was built when the send started; nothing a nested command does changes it.
    for (QChar c : text) {
        // Appended to whatever the line holds now, which a nested send may have changed; the
        // echo keys it with this text's context. Only the first character runs what is due at
        // its last key-up.
        Sender::Context context = each;
        each.atLastKeyUp = nullptr;
        m_sender.append(std::move(context), [this, c] { memo1->setText(memo1->text() + c); });
        // Other commands may run here, between two characters; they nest inside this send.
        QCoreApplication::processEvents();
        // The window was closed between two characters (Exit, its close button, a signal): no
        // keying once it is gone.
        if (m_ended)
            return;
        // Ended at once, nested sends and all: the guard put the key up while the program was
        // stopped, and what the stop interrupted is not taken up again.
        if (run.cut())
            return;
        if (sent == SentCharacters::Cleared)
            memo1->clear();
    }
}

void TcwFm::Button15Click() {
    requestSend(QStringLiteral("type-ahead"), [this] { sendTypeAhead(); });
}

void TcwFm::sendTypeAhead() {
    memo1->clear();
    const QString s = QLatin1Char(' ') + Memo3->text() + QLatin1Char(' ');
    sendTextThroughKeyboardLine(s);
}

void TcwFm::Button28Click() {
    Memo3->clear();
    Memo3->setText(QStringLiteral(" "));
    Memo3->setFocus();
}
