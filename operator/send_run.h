#pragma once

#include "operator/morse.h"

// A text being sent, for as long as this lives (nested sends included). PTT goes on with the
// first character keyed and, when the outermost send ends, off its tail after the last key-up;
// between two characters of a send it stays on, whatever runs there.
class SendRun {
public:
    explicit SendRun(TcwFm& w) : m_w(w) { ++m_w.m_sends; }
    ~SendRun() {
        if (--m_w.m_sends == 0)
            m_w.ComPort1->lines().endSend();
    }
    SendRun(const SendRun&) = delete;
    SendRun& operator=(const SendRun&) = delete;

private:
    TcwFm& m_w;
};
