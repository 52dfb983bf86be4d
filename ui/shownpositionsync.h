// Keeps what Qt believes of a top-level window's position true after the
// window is shown again. A window manager that takes a hidden window back
// and frames it anew when it is shown (openbox does) may report the window
// at its new frame's corner after it has put the frame in place, so Qt keeps
// a wrong position and everything placed from it (a combo's list, a menu)
// opens far off. Every pointer event carries the pointer's position on the
// screen as the server has it and in the window: where the two disagree with
// Qt's belief, the window is moved to where it is, which the manager
// confirms. Installed on the widget through `keepShownPosition`; GUI thread.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

class ShownPositionSync : public QObject {
    Q_OBJECT

public:
    explicit ShownPositionSync(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
};

// Installs the sync on a top-level widget (once; later calls do nothing).
void keepShownPosition(QWidget *window);
