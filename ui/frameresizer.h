// Resizing of a frameless top-level window from its edges: watches the
// window's native mouse events, shows the resize cursor in the border band and
// hands a press there to the window system (QWindow::startSystemResize),
// resizing by hand where the window system refuses. GUI thread.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

#include "ui/framehittest.h"

class QWidget;

class FrameResizer : public QObject {
public:
    explicit FrameResizer(QWidget *window);
    ~FrameResizer() override;

    // Starts watching once the window has its native window; safe to repeat.
    void attach();
    bool manualResizeActive() const { return manualEdges != Qt::Edges(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setZoneCursor(FrameZone zone);
    void manualResize(const QPoint &globalPos);

    QWidget *target = nullptr;
    QObject *watchedWindow = nullptr;
    Qt::Edges manualEdges;
    QPoint pressGlobal;
    QRect pressGeometry;
    bool cursorOverridden = false;
};
