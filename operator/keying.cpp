#include "operator/morse.h"

#include "keyer/character_keyer.h"
#include "keyer/element_table.h"
#include "keyer/unit_wait.h"

void TcwFm::Send_Character(char /*ch*/) {
    // The box's first character is keyed, whatever the caller passes; an empty box gives code 0.
    const QByteArray bytes = Edit1->text().toLatin1();
    const unsigned char code = bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes.at(0));
    const keyer::KeyLine line = keyer::keyLineFromText(Keying_Line.toStdString());
    keyer::keyElements(keyer::elementString(code), line, *ComPort1, [this] {
        keyer::waitUnit(speed.Unit_Count, [this] { return SpinEdit3->value(); });
    });
}

void TcwFm::Set_Timing_Adjust(std::int32_t x) {
    speed.Set_Timing_Adjust(x);
}

void TcwFm::set_speed(std::int32_t wpm) {
    speed.set_speed(wpm);
}

void TcwFm::init_CW() {
    // The factor first: the division for the speed already uses it.
    speed.init_CW(SpinEdit2->value(), SpinEdit1->value());
}

void TcwFm::Button2Click() {
    keyer::keyUp(keyer::keyLineFromText(Keying_Line.toStdString()), *ComPort1);
    init_CW();
}

void TcwFm::SpinEdit1Change() {
    init_CW();
}
