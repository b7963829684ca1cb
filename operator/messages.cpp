#include "operator/morse.h"

#include "keyer/message_text.h"

// Every message command sends through the keyboard line: the line is cleared, then each
// character of the send text is appended and keyed by the line's echo. Between two characters
// pending events run, so letters typed meanwhile key there; another send command waits behind
// the send in progress (requestSend) and starts when it has ended, with its text read then.

void TcwFm::sendMessage(const QString& source, SentCharacters sent) {
    memo1->clear();
    const QString text = QString::fromStdU16String(keyer::messageSendText(source.toStdU16String()));
    sendTextThroughKeyboardLine(text, sent);
}

void TcwFm::Button11Click() {
    requestSend(QStringLiteral("message 1"), [this] { sendMessage(Edit2->text()); });
}

void TcwFm::Button13Click() {
    requestSend(QStringLiteral("message 2"), [this] { sendMessage(Edit3->text()); });
}

void TcwFm::Button14Click() {
    requestSend(QStringLiteral("message 3"), [this] { sendMessage(Edit4->text()); });
}

void TcwFm::Button21Click() {
    // The keyer memory window's memory D field as it reads when the send starts.
    requestSend(QStringLiteral("message 4"),
                [this] { sendMessage(memoryDText ? memoryDText() : QString()); });
}

void TcwFm::Button22Click() {
    // The serial message as typed: its "%" signs are sent as they are.
    requestSend(QStringLiteral("message 5"), [this] { sendMessage(Edit5->text()); });
}

void TcwFm::Button23Click() {
    requestSend(QStringLiteral("message 6"), [this] { sendMessage(Edit6->text()); });
}

void TcwFm::Button24Click() {
    // Sends its own caption; the line shows only the character being sent.
    requestSend(QStringLiteral("message 7"),
                [this] { sendMessage(Button24->text(), SentCharacters::Cleared); });
}

void TcwFm::Button29Click() {
    requestSend(QStringLiteral("call sign"), [this] { sendMessage(Edit6->text()); });
}

void TcwFm::Button27Click() {
    requestSend(QStringLiteral("serial number"), [this] { sendSerialNumber(); });
}

void TcwFm::sendSerialNumber() {
    memo1->clear();
    // Read when the send starts: a Serial# that waited behind another counts on from it.
    const std::int32_t number = keyer::nextSerialNumber(SpinEdit4->value());
    const QString text =
        QString::fromStdU16String(keyer::serialSendText(Edit5->text().toStdU16String(), number));
    const Sender::Mark begun = m_sender.mark();
    sendTextThroughKeyboardLine(text);
    memo1->clear();
    memo1->setFocus();
    // A stopped exchange is not counted: sent again, it gives the same number.
    if (m_ended || m_sender.cutSince(begun))
        return;
    // Read again: whatever the counter holds now (typed during the send) is counted on.
    SpinEdit4->setValue(keyer::nextSerialNumber(SpinEdit4->value()));
}
