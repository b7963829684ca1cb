#include "operator/morse.h"

#include "keyer/message_text.h"

// Every message command sends through the keyboard line: the line is cleared, then each
// character of the send text is appended and keyed by the line's echo. Between two characters
// pending events run, so another command (another send included) can run there to its end; the
// interrupted send then goes on with its own text. There is no lock and no busy flag.

void TcwFm::sendMessage(const QString& source, SentCharacters sent) {
    memo1->clear();
    const QString text = QString::fromStdU16String(keyer::messageSendText(source.toStdU16String()));
    sendTextThroughKeyboardLine(text, sent);
}

void TcwFm::Button11Click() {
    sendMessage(Edit2->text());
}

void TcwFm::Button13Click() {
    sendMessage(Edit3->text());
}

void TcwFm::Button14Click() {
    sendMessage(Edit4->text());
}

void TcwFm::Button21Click() {
    // The keyer memory window's memory D field as it reads now.
    sendMessage(memoryDText ? memoryDText() : QString());
}

void TcwFm::Button22Click() {
    // The serial message as typed: its "%" signs are sent as they are.
    sendMessage(Edit5->text());
}

void TcwFm::Button23Click() {
    sendMessage(Edit6->text());
}

void TcwFm::Button24Click() {
    // Sends its own caption; the line shows only the character being sent.
    sendMessage(Button24->text(), SentCharacters::Cleared);
}

void TcwFm::Button29Click() {
    sendMessage(Edit6->text());
}

void TcwFm::Button27Click() {
    memo1->clear();
    // Read before the send: a Serial# run inside this one reads the same counter and sends the
    // same number.
    const std::int32_t number = keyer::nextSerialNumber(SpinEdit4->value());
    const QString text =
        QString::fromStdU16String(keyer::serialSendText(Edit5->text().toStdU16String(), number));
    sendTextThroughKeyboardLine(text);
    memo1->clear();
    memo1->setFocus();
    // Read again: whatever the counter holds now (typed, or counted by a nested Serial#) is
    // counted on.
    SpinEdit4->setValue(keyer::nextSerialNumber(SpinEdit4->value()));
}
