// The side-panel rail at the right edge of the central area and its seven
// frameless page windows, opened one at a time beside the rail.
#include "app/mainwindow.h"

#include "app/railgeometry.h"
#include "app/ui/panelresizewatch.h"
#include "app/ui/paneltitlebar.h"
#include "app/ui/tabbutton.h"
#include "app/ui/windowframeoverlay.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int railMargin = 6;
constexpr int railSpacing = 8;
constexpr int pageWidth = 400;
constexpr int pageHeight = 560;
constexpr int railButtonMinHeight = 38;
constexpr int railButtonMaxHeight = 54;
// A rail button without a screen places its page on an area of this size.
const QRect fallbackArea(0, 0, 1920, 1080);

// Pages are built in this order; the rail lists them in railOrder.
const char *const pageTitles[] = {"Device", "Stimulus", "Display", "Markers", "Measure", "Calibrate", "Files"};
// These names must match the titles above exactly. orderRail takes every page button out of the
// layout and puts back the ones it finds here, so a title missing from this list would lose its
// place.
const char *const railOrder[] = {"Stimulus", "Calibrate", "Display", "Markers", "Measure", "Device", "Files"};

} // namespace

// The rail and its layout must exist before addPage, which adds a button to them for each title.
// The buttons are put in their final order once all are there.
QWidget *MainWindow::buildSidePanel()
{
    sidePanelRail = new QWidget(this);
    auto *layout = new QVBoxLayout(sidePanelRail);
    layout->setContentsMargins(railMargin, railMargin, railMargin, railMargin);
    layout->setSpacing(railSpacing);
    for (const char *title : pageTitles) {
        QVBoxLayout *content = addPage(QString::fromUtf8(title));
        if (qstrcmp(title, "Stimulus") == 0)
            buildStimulusPage(content);
    }
    orderRail();
    return sidePanelRail;
}

// Works in two passes: the page buttons are lifted out of the layout, then added again in the
// order of railOrder, with a stretch after them.
void MainWindow::orderRail()
{
    auto *layout = qobject_cast<QVBoxLayout *>(sidePanelRail->layout());
    QList<QWidget *> buttons;
    // Runs backwards so that taking an item out does not shift the ones still to be visited;
    // prepending keeps the buttons in their former order.
    for (int i = layout->count() - 1; i >= 0; --i) {
        QWidget *w = layout->itemAt(i)->widget();
        if (w && w->objectName() == QLatin1String("bigButton")) {
            buttons.prepend(w);
            // This deletes the layout item; the button itself lives on as a child of the rail.
            delete layout->takeAt(i);
        }
    }
    for (const char *name : railOrder) {
        for (QWidget *w : qAsConst(buttons)) {
            auto *b = qobject_cast<QAbstractButton *>(w);
            // The match is on the text shown, so this has to run while the buttons still carry
            // their English titles.
            if (b && b->text() == QLatin1String(name)) {
                layout->addWidget(b, 0);
                break;
            }
        }
    }
    layout->addStretch(1);
}

// Builds one page window and its rail button, and returns the layout inside the scroll area for
// the caller to fill.
QVBoxLayout *MainWindow::addPage(const QString &title)
{
    auto *page = new QDialog(this);
    page->setWindowTitle(title);
    page->setModal(false);
    // Without a system frame the window has no caption of its own; the title bar widget added
    // below takes its place.
    page->setWindowFlags(page->windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    // panelPages and the click handler keep pointers to the page, so closing it must not destroy
    // it.
    page->setAttribute(Qt::WA_DeleteOnClose, false);
    page->resize(pageWidth, pageHeight);

    auto *windowLayout = new QVBoxLayout(page);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    windowLayout->addWidget(makePanelTitleBar(page, title));

    // Set before the style sheet, so that a selector on this property can match when the sheet is
    // applied.
    page->setProperty("vnaChrome", true);
    page->setStyleSheet(qApp->styleSheet());

    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(4, 4, 4, 4);
    contentLayout->setSpacing(4);
    scroll->setWidget(content);
    windowLayout->addWidget(scroll);

    // The overlay is in no layout: it is sized to the page by hand and raised above the title bar
    // and the scroll area.
    auto *frame = new WindowFrameOverlay(page, 2);
    frame->setGeometry(page->rect());
    frame->raise();
    page->installEventFilter(new PanelResizeWatch(page));

    auto *button = new TabButton(title, sidePanelRail);
    button->setObjectName(QStringLiteral("bigButton"));
    button->setMinimumHeight(railButtonMinHeight);
    button->setMaximumHeight(railButtonMaxHeight);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    button->setCheckable(true);

    panelPages.append({button, page});
    if (title == QLatin1String("Calibrate"))
        calibrateRailButton = button;
    connect(button, &QPushButton::clicked, page, [this, page, button] { showPanelPage(page, button); });
    sidePanelRail->layout()->addWidget(button);
    return contentLayout;
}

// A click on the button of an open page closes it; otherwise the other pages are hidden and this
// one opens. The check marks are set outright, because the click has already toggled the button's
// own.
void MainWindow::showPanelPage(QDialog *page, TabButton *button)
{
    const bool wasVisible = page->isVisible();
    for (const auto &pair : qAsConst(panelPages)) {
        if (wasVisible) {
            pair.first->setChecked(false);
        } else if (pair.second == page) {
            pair.first->setChecked(true);
        } else {
            pair.second->hide();
            pair.first->setChecked(false);
        }
    }
    if (!wasVisible) {
        // QDialog lets Enter press an auto-default button. This is repeated at each opening, so
        // buttons added to the page since then are covered.
        const QList<QAbstractButton *> buttons = page->findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons) {
            if (auto *push = qobject_cast<QPushButton *>(b))
                push->setAutoDefault(false);
        }
        QScreen *screen = button->screen();
        const QRect area = screen ? screen->availableGeometry() : fallbackArea;
        const int railLeft = sidePanelRail->mapToGlobal(QPoint(0, 0)).x();
        const int buttonTop = button->mapToGlobal(QPoint(0, 0)).y();
        // Moved while still hidden, so the page appears in its place at once.
        page->move(pagePosition(area, railLeft, buttonTop, page->size()));
    }
    page->setVisible(!wasVisible);
}

// Opens the Display page. The click is held back while that page is visible, because it would
// toggle it shut.
void MainWindow::openPanelByTitle()
{
    for (const auto &pair : qAsConst(panelPages)) {
        if (pair.first && pair.first->property("enText").toString() == QLatin1String("Display")
            && !pair.second->isVisible())
            pair.first->click();
    }
}

// Derives the rail's width from where the minimise button starts in the window. That position
// means nothing until the window is shown and the header has a width, so it returns early before
// then.
void MainWindow::fitRailWidth()
{
    if (!sidePanelRail || !minimiseButton || !isVisible() || !headerBar || headerBar->width() <= 0)
        return;
    const QPoint p = minimiseButton->mapTo(this, QPoint(0, 0));
    auto *layout = qobject_cast<QVBoxLayout *>(sidePanelRail->layout());
    const int margin = layout ? layout->contentsMargins().left() : railMargin;
    const int w = railWidthFor(width(), p.x(), margin);
    if (w < 0)
        return;
    // The second test catches a rail that happens to have the right width without being fixed to
    // it. When both agree nothing is set, which spares a new layout pass.
    if (w != sidePanelRail->width() || w != sidePanelRail->maximumWidth())
        sidePanelRail->setFixedWidth(w);
}
