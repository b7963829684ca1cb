#pragma once

#include <QComboBox>

namespace platform {

// A drop-down list of fixed choices that a screen reader reads with its value. The toolkit gives
// a screen reader no way to find the chosen item of such a list, so this box also shows its
// chosen text as a text of its own, all of it selected: the reader says the value when the box
// takes the focus and speaks each new value that Up, Down or the list sets. Its name is the
// label that names it (the row label of a form), never the value.
class ChoiceBox : public QComboBox {
public:
    explicit ChoiceBox(QWidget* parent = nullptr);
};

} // namespace platform
