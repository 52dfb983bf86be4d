// A side-panel rail button: a push button at least 54 px high. GUI thread.
#pragma once

#include <QPushButton>

class TabButton : public QPushButton {
public:
    using QPushButton::QPushButton;

    QSize sizeHint() const override;
};
