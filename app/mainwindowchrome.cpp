// The frameless main window's own chrome: border overlay, maximise and
// restore, minimum size, the remembered normal rectangle and the window
// events that keep them up to date.
#include "app/mainwindow.h"

#include "app/ui/frameresizer.h"
#include "app/ui/windowframeoverlay.h"

#include <QEvent>
#include <QLayout>
#include <QSizeGrip>
#include <QTimer>
#include <QToolBar>

namespace {
// A normal rectangle this small or smaller is never remembered.
constexpr int minRememberedWidth = 200;
constexpr int minRememberedHeight = 150;
constexpr int gripInset = 2;
} // namespace

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    if (sessionSaveEnabled && saveDebounceTimer)
        saveDebounceTimer->start();
    scheduleRememberNormalGeometry();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (sessionSaveEnabled && saveDebounceTimer)
        saveDebounceTimer->start();
    scheduleRememberNormalGeometry();
    scheduleHeaderFit();
    updateMinimumSize();
    if (sizeGrip) {
        sizeGrip->move(width() - sizeGrip->width() - gripInset, height() - sizeGrip->height() - gripInset);
        sizeGrip->raise();
    }
    updateFrameOverlay();
    fitRailWidth();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    sessionSavedAtClose = false;
    if (frameResizer)
        frameResizer->attach();
    updateFrameOverlay();
    scheduleHeaderFit();
    updateMinimumSize();
    if (maximizeOnShow) {
        maximizeOnShow = false;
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
    if (!frameOverlay)
        return;
    const bool shown = !isMaximized() && !isFullScreen();
    frameOverlay->setGeometry(rect());
    frameOverlay->setVisible(shown);
    if (shown)
        frameOverlay->raise();
}

void MainWindow::updateMinimumSize()
{
    if (inMinimumSizeUpdate || !centralWidget())
        return;
    const int header = headerBar ? qMax(headerBar->sizeHint().height(), headerBar->height()) : 0;
    QSize size = centralWidget()->minimumSizeHint();
    size.setHeight(size.height() + header);
    if (sidePanelRail && sidePanelRail->layout())
        size.setHeight(qMax(size.height(), header + sidePanelRail->layout()->minimumSize().height()));
    if (size != minimumSize()) {
        inMinimumSizeUpdate = true;
        setMinimumSize(size);
        inMinimumSizeUpdate = false;
    }
}

void MainWindow::scheduleRememberNormalGeometry()
{
    if (!isVisible() || maximizeOnShow || normalRectPending)
        return;
    normalRectPending = true;
    QTimer::singleShot(0, this, &MainWindow::rememberNormalGeometry);
}

void MainWindow::rememberNormalGeometry()
{
    normalRectPending = false;
    if (!isVisible() || maximizeOnShow || isMaximized() || isFullScreen())
        return;
    const QRect g = geometry();
    if (g.width() > minRememberedWidth && g.height() > minRememberedHeight)
        normalWindowRect = g;
}
