// Keeps what Qt believes of a top-level window's position true after the
// window is shown again. A window manager that takes a hidden window back
// and frames it anew when it is shown (openbox does) reports the window at
// its new frame's corner before it moves the frame into place, and says
// nothing after, so Qt keeps a wrong position and everything placed from it
// (a combo's list, a menu) opens far off. On the first exposure after each
// show the window is moved once more to where it was shown: nothing happens
// where Qt's position is right, otherwise the manager confirms the true one.
// Installed on the widget through `keepShownPosition`; GUI thread.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

class ShownPositionSync : public QObject {
    Q_OBJECT

public:
    explicit ShownPositionSync(QWidget *window);

    // True from a show until the window's first exposure after it.
    bool pending() const { return m_pending; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    QPoint m_shownAt;
    bool m_pending = false;
};

// Installs the sync on a top-level widget (once; later calls do nothing).
void keepShownPosition(QWidget *window);
