// A transparent overlay that draws the thin border of a frameless window in
// palette entry 27 (read at every paint). GUI thread.
#pragma once

#include <QWidget>

class WindowFrameOverlay : public QWidget {
public:
    // thickness: nested 1-px outlines (1 main window, 2 page windows);
    // penWidth: the width of each outline's pen.
    WindowFrameOverlay(QWidget *parent, int thickness, int penWidth = 1);

    int thickness = 1;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int penWidth = 1;
};

// The border of a chrome dialog: two outlines drawn with a 2-px pen.
class FrameOverlay : public WindowFrameOverlay {
public:
    explicit FrameOverlay(QWidget *parent);
};
