// The notice "Saved to <path>" at the bottom right of the main window for
// 3.5 s, also logged. A window of its own that stays on top, since the page
// window the file was saved from would cover a notice inside the main window;
// it follows the window it was made for. GUI thread.
#pragma once

#include <QLabel>

class QTimer;

class SavedNotice : public QLabel {
    Q_OBJECT

public:
    explicit SavedNotice(QWidget *window);

    // Shows the notice for a file just written, replacing one still shown,
    // for its full time.
    void showSaved(const QString &path);
    const QTimer *timer() const { return m_timer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // At the window's bottom right corner, wherever the window is.
    void place();

    QWidget *m_window;
    QTimer *m_timer;
};
