/*
 * Logs each saved path and shows it in a top-level label that hides itself when a single-shot
 * timer runs out. Moves and resizes of the main window reach the label through an event filter,
 * which places it again.
 */
#include "app/savednotice.h"

#include "core/logsink.h"

#include <QDir>
#include <QEvent>
#include <QTimer>

namespace {

constexpr int shownMs = 3500;
constexpr int rightMargin = 20;
constexpr int bottomMargin = 28;

} // namespace

SavedNotice::SavedNotice(QWidget *window)
    : QLabel(window, Qt::ToolTip | Qt::FramelessWindowHint),
      m_window(window),
      m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("savedToast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QLabel#savedToast { background: rgba(20,20,24,210); color: white; "
                                 "border-radius: 5px; padding: 8px 12px; }"));
    hide();
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
}

void SavedNotice::showSaved(const QString &path)
{
    const QString text = QStringLiteral("Saved to %1").arg(QDir::toNativeSeparators(path));
    logMessage(LogLevel::Info, text);
    setText(text);
    // The size must be settled before place(), which subtracts the label's width and height.
    adjustSize();
    place();
    show();
    raise();
    // Starting a timer that is still running restarts it.
    m_timer->start(shownMs);
}

bool SavedNotice::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        place();
    return QLabel::eventFilter(watched, event);
}

void SavedNotice::place()
{
    // For a window of 1000 by 700 and a label of 200 by 30, the label's corner lands at (780, 642)
    // inside the window.
    move(m_window->mapToGlobal(
        QPoint(m_window->width() - rightMargin - width(), m_window->height() - bottomMargin - height())));
}
