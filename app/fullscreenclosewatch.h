// Watches a chart pane shown alone full screen: a close from the window
// system (Alt+F4, the task bar) returns the pane to the grid instead of
// destroying or stranding it. Lives on the GUI thread with the pane.
#pragma once

#include <QObject>
#include <functional>

class FullscreenCloseWatch : public QObject {
    Q_OBJECT

public:
    FullscreenCloseWatch(QObject *parent, std::function<void()> onClose);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_onClose;
};
