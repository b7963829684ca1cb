#pragma once

#include "memories/ozocwinputforms.h"
#include "operator/morse.h"

#include <memory>

// Selects a visual style of the program's resources by name (letter case ignored). Returns false
// when there is none of that name; the toolkit's default look stays.
bool selectStyle(const QString& name);

// The program's start-up order: the visual style, the operator window with its creation steps,
// then the keyer memory window, created hidden. The caller shows the operator window and runs
// the message loop.
class Program {
public:
    explicit Program(OperatorSeams seams);
    ~Program();

    TcwFm& cwFm() { return *m_cwFm; }
    TkeyerControl& keyerControl() { return *m_keyerControl; }

private:
    std::unique_ptr<TcwFm> m_cwFm;
    std::unique_ptr<TkeyerControl> m_keyerControl;
};
