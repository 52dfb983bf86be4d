// The frameless main window's own chrome: border overlay, maximise and
// restore, minimum size, the remembered normal rectangle and the window
// events that keep them up to date.
#include "app/mainwindow.h"

#include "app/headerbar.h"
#include "app/sidepanel.h"
#include "ui/frameresizer.h"
#include "ui/windowframeoverlay.h"
#include "workflow/windowmodels.h"

#include <QEvent>
#include <QLayout>
#include <QSizeGrip>
#include <QTimer>
#include <QToolBar>

namespace {
// A normal rectangle this small or smaller is never remembered.
constexpr int minRememberedWidth = 200;
constexpr int minRememberedHeight = 150;
// Gap in pixels kept between the size grip and the right and bottom edges of the window.
constexpr int gripInset = 2;
} // namespace

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    m_models->session.scheduleSave();
    scheduleRememberNormalGeometry();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    m_models->session.scheduleSave();
    scheduleRememberNormalGeometry();
    scheduleHeaderFit();
    updateMinimumSize();
    // The grip belongs to no layout, so each resize places it by hand. In an 800 by 600 window a
    // 16-pixel grip goes to 800 - 16 - 2 = 782 across and 582 down.
    m_sizeGrip->move(width() - m_sizeGrip->width() - gripInset, height() - m_sizeGrip->height() - gripInset);
    m_sizeGrip->raise();
    updateFrameOverlay();
    fitRailWidth();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    m_models->session.clearSavedAtClose();
    if (m_frameResizer)
        m_frameResizer->attach();
    updateFrameOverlay();
    scheduleHeaderFit();
    updateMinimumSize();
    if (m_maximizeOnShow) {
        // Cleared before maximising, so a show event raised by that call can't start it again.
        // Until then the flag keeps the remembered normal rectangle from being overwritten.
        m_maximizeOnShow = false;
        showMaximized();
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        updateFrameOverlay();
}

void MainWindow::toggleMaximized()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void MainWindow::updateFrameOverlay()
{
    if (!m_frameOverlay)
        return;
    const bool shown = !isMaximized() && !isFullScreen();
    m_frameOverlay->setGeometry(rect());
    m_frameOverlay->setVisible(shown);
    if (shown)
        m_frameOverlay->raise();
}

void MainWindow::updateMinimumSize()
{
    // setMinimumSize can resize the window, and resizeEvent calls this method again; the flag
    // stops that recursion.
    if (m_inMinimumSizeUpdate || !centralWidget())
        return;
    const int header = qMax(m_headerBar->sizeHint().height(), m_headerBar->height());
    QSize size = centralWidget()->minimumSizeHint();
    size.setHeight(size.height() + header);
    // The taller of the two columns decides. With a 40-pixel header, a central hint of 500 and a
    // side-panel layout needing 620, the minimum height is 660.
    if (m_sidePanel && m_sidePanel->layout())
        size.setHeight(qMax(size.height(), header + m_sidePanel->layout()->minimumSize().height()));
    if (size != minimumSize()) {
        m_inMinimumSizeUpdate = true;
        setMinimumSize(size);
        m_inMinimumSizeUpdate = false;
    }
}

// Many move and resize events in one pass of the event loop lead to a single deferred call.
void MainWindow::scheduleRememberNormalGeometry()
{
    if (!isVisible() || m_maximizeOnShow || m_normalRectPending)
        return;
    m_normalRectPending = true;
    QTimer::singleShot(0, this, &MainWindow::rememberNormalGeometry);
}

void MainWindow::rememberNormalGeometry()
{
    // Cleared before the checks, because an early return must still let later events schedule
    // another call. The checks repeat here since the window may have been hidden or maximised in
    // the meantime; the last good rectangle then stays.
    m_normalRectPending = false;
    if (!isVisible() || m_maximizeOnShow || isMaximized() || isFullScreen())
        return;
    const QRect g = geometry();
    if (g.width() > minRememberedWidth && g.height() > minRememberedHeight)
        m_normalWindowRect = g;
}
