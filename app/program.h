#pragma once

#include "memories/ozocwinputforms.h"
#include "operator/morse.h"

#include <functional>
#include <memory>

// Runs the program with `seams`: starts it (Program), shows the operator window, whose first
// showing calibrates, and runs the message loop until the window has closed. A request to end
// from the system (see platform::EndSignals, installed by the caller) closes it in order. Returns
// the exit status: 0, or 128 plus the number of the signal that ended it.
// `started`, when given, runs once the program exists, before the window is shown.
class Program;
int runProgram(OperatorServices seams, const std::function<void(Program&)>& started = {});

// Selects a visual style of the program's resources by name (letter case ignored). Returns false
// when there is none of that name; the toolkit's default look stays.
bool selectStyle(const QString& name);

// The program's start-up order: the visual style, the operator window with its creation steps,
// then the keyer memory window, created hidden. The caller shows the operator window and runs
// the message loop.
class Program {
public:
    // The name of the visual style selected at start.
    static constexpr char kStyleName[] = "Auric";

    // `styleName` is the style to select; tests pass one that does not exist.
    explicit Program(OperatorServices seams,
                     const QString& styleName = QString::fromLatin1(kStyleName));
    ~Program();

    TcwFm& cwFm() { return *m_cwFm; }
    TkeyerControl& keyerControl() { return *m_keyerControl; }

private:
    std::unique_ptr<TcwFm> m_cwFm;
    std::unique_ptr<TkeyerControl> m_keyerControl;
};
