// The header bar (title bar, status strip and command strip in one), the
// hidden menu bar whose menus the header's menu button offers, and the
// header's share of the window's event filter.
#include "app/mainwindow.h"

#include "app/ui/tabbutton.h"
#include "devices/deviceservice.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSizeGrip>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

namespace {

constexpr int headerComboMinChars = 6;
constexpr int headerComboMaxWidth = 132;
constexpr int windowGripSize = 16;
const char *const logoFile = "res/varnholt-logo.png";

// Builds a combo whose width follows a minimum character count instead of its longest entry, with
// a cap in pixels, so a long name can't widen the header. It takes no keyboard focus, which leaves
// key presses with the widget that had them.
QComboBox *makeHeaderCombo(QWidget *parent, const QString &tip)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("headerCombo"));
    combo->setToolTip(tip);
    combo->setFocusPolicy(Qt::NoFocus);
    combo->setMinimumContentsLength(headerComboMinChars);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMaximumWidth(headerComboMaxWidth);
    return combo;
}

// Accepts a null action and touches the others only when their visibility really differs, which
// spares the toolbar needless layout work.
void setActionVisible(QAction *action, bool visible)
{
    if (action && action->isVisible() != visible)
        action->setVisible(visible);
}

} // namespace

void MainWindow::buildMenuBar()
{
    QMenuBar *bar = menuBar();

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    // The save commands stay disabled until the export handlers are part of
    // the window.
    for (const char *text : {"Save S1P...", "Save S2P...", "Save CSV..."})
        file->addAction(QString::fromUtf8(text))->setEnabled(false);
    file->addSeparator();
    file->addAction(QStringLiteral("&Quit"), qApp, &QCoreApplication::quit);

    QMenu *device = bar->addMenu(QStringLiteral("&Device"));
    device->addAction(QStringLiteral("Connect / Disconnect"))->setEnabled(false);
    firmwareAction = device->addAction(QStringLiteral("Firmware update (DFU)..."));
    firmwareAction->setEnabled(false);

    QMenu *view = bar->addMenu(QStringLiteral("&View"));
    logFreqAction = view->addAction(QStringLiteral("Logarithmic frequency axis"));
    logFreqAction->setCheckable(true);
    // toggled also fires when code changes the check mark, not just on a user's click. Code that
    // wants to set the mark alone has to block the action's signals.
    connect(logFreqAction, &QAction::toggled, this, &MainWindow::applyLogX);
    view->addSeparator();
    showLogAction = view->addAction(QStringLiteral("Show log"));
    showLogAction->setCheckable(true);
    showLogAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    connect(showLogAction, &QAction::toggled, this, &MainWindow::onShowLogToggled);
    view->addSeparator();
    // The lambda captures the window and reads the panel pointer when the entry is triggered, so
    // the panel needn't exist yet while the menu is being built.
    view->addAction(QStringLiteral("Float markers panel"), this, [this] { toggleFloating(markersPanel); });
    view->addAction(QStringLiteral("Float log panel"), this, [this] { toggleFloating(logPanel); });

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("About Pelorix"))->setEnabled(false);
}

// The buttons share one object name by which a style sheet can address them together; a caller may
// replace it afterwards, as the close button does.
QToolButton *MainWindow::makeWindowButton(QToolBar *bar, const QString &glyph, const QString &tip)
{
    auto *button = new QToolButton(bar);
    button->setText(glyph);
    button->setToolTip(tip);
    button->setCursor(Qt::ArrowCursor);
    button->setObjectName(QStringLiteral("winBtn"));
    return button;
}

// Widgets appear from left to right in the order they are added. The action that addWidget returns
// is kept for those shown or hidden later, because a toolbar controls the visibility of its
// widgets through these actions. The spacer and the three window buttons keep no action, so
// fitting the header never hides them.
void MainWindow::buildHeaderBar()
{
    headerBar = addToolBar(QStringLiteral("Header"));
    headerBar->setObjectName(QStringLiteral("headerBar"));
    headerBar->setMovable(false);
    headerBar->setFloatable(false);
    headerBar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    logoButton = new QToolButton(headerBar);
    logoButton->setObjectName(QStringLiteral("logoBtn"));
    logoButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The path is relative, so it is looked up from the working directory. Without the file the
    // button shows text instead of the icon.
    if (QFile::exists(QString::fromUtf8(logoFile))) {
        logoButton->setIcon(QIcon(QString::fromUtf8(logoFile)));
        logoButton->setIconSize(QSize(84, 22));
        logoButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        logoButton->setText(QStringLiteral("Pelorix"));
    }
    logoButton->setToolTip(QStringLiteral("About Pelorix"));
    logoButton->setCursor(Qt::PointingHandCursor);
    logoAction = headerBar->addWidget(logoButton);

    headerStateLabel = new QLabel(QStringLiteral("Not connected"), headerBar);
    headerStateLabel->setObjectName(QStringLiteral("headerState"));
    stateAction = headerBar->addWidget(headerStateLabel);

    // Connect, Simulator, Sweep and Run stay disabled until the connection and
    // sweep handlers are part of the window.
    headerConnectButton = new QPushButton(QStringLiteral("Connect"), headerBar);
    headerConnectButton->setObjectName(QStringLiteral("primaryBtn"));
    headerConnectButton->setToolTip(QStringLiteral("Open the selected port"));
    headerConnectButton->setEnabled(false);
    connectAction = headerBar->addWidget(headerConnectButton);

    headerSimulatorButton = new QPushButton(QStringLiteral("Simulator"), headerBar);
    headerSimulatorButton->setToolTip(QStringLiteral("Connect the built-in simulator (no hardware)"));
    headerSimulatorButton->setEnabled(false);
    simulatorAction = headerBar->addWidget(headerSimulatorButton);

    headerSweepButton = new QPushButton(QStringLiteral("Sweep"), headerBar);
    headerSweepButton->setObjectName(QStringLiteral("primaryBtn"));
    headerSweepButton->setToolTip(QStringLiteral("Start one sweep (Space)"));
    headerSweepButton->setEnabled(false);
    sweepAction = headerBar->addWidget(headerSweepButton);

    headerRunButton = new QPushButton(QStringLiteral("Run"), headerBar);
    headerRunButton->setCheckable(true);
    headerRunButton->setToolTip(QStringLiteral("Continuous sweep (R)"));
    headerRunButton->setEnabled(false);
    runAction = headerBar->addWidget(headerRunButton);

    headerSweepButton->setVisible(false);
    headerRunButton->setVisible(false);
    // Hiding the action is what takes the button out of the toolbar's layout. Both stay hidden
    // until fitHeaderBar finds a device that is ready.
    sweepAction->setVisible(false);
    runAction->setVisible(false);

    headerInfoLabel = new QLabel(headerBar);
    headerInfoLabel->setObjectName(QStringLiteral("headerInfo"));
    infoAction = headerBar->addWidget(headerInfoLabel);

    // The empty widget takes all the spare width and so pushes everything added after it to the
    // right edge.
    auto *spacer = new QWidget(headerBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    headerBar->addWidget(spacer);

    calBadge = new QPushButton(QStringLiteral("RAW"), headerBar);
    calBadge->setObjectName(QStringLiteral("headerBadge"));
    calBadge->setCursor(Qt::PointingHandCursor);
    calBadge->setToolTip(QStringLiteral("Calibration state \u2014 click to open the Calibrate panel"));
    calBadge->setStyleSheet(QStringLiteral(
        "QPushButton { background:transparent; border:none; color:#ffcc66; font-weight:700; padding:0px 6px; }"
        "QPushButton:hover { text-decoration:underline; }"));
    connect(calBadge, &QPushButton::clicked, this, &MainWindow::onCalBadgeClicked);
    badgeAction = headerBar->addWidget(calBadge);

    // The theme and language choices stay disabled until switching is part
    // of the window.
    themeCombo = makeHeaderCombo(headerBar, QStringLiteral("Theme"));
    for (Theme theme : {Theme::Auto, Theme::Light, Theme::Dark})
        themeCombo->addItem(uiThemeName(theme), uiThemeKey(theme));
    themeCombo->setEnabled(false);
    themeAction = headerBar->addWidget(themeCombo);

    languageCombo = makeHeaderCombo(headerBar, QStringLiteral("Language"));
    languageCombo->setEnabled(false);
    languageAction = headerBar->addWidget(languageCombo);

    headerMenuButton = new QToolButton(headerBar);
    headerMenuButton->setText(QStringLiteral("\u2630"));
    headerMenuButton->setObjectName(QStringLiteral("headerMenuBtn"));
    headerMenuButton->setPopupMode(QToolButton::InstantPopup);
    headerMenuButton->setToolTip(QStringLiteral("Menu"));
    // The menu pointer is read once, here. A menu created after this call would not be attached to
    // the button.
    if (headerMenu)
        headerMenuButton->setMenu(headerMenu);
    menuAction = headerBar->addWidget(headerMenuButton);

    minimiseButton = makeWindowButton(headerBar, QStringLiteral("\u2014"), QStringLiteral("Minimise"));
    maximiseButton = makeWindowButton(headerBar, QStringLiteral("\u25A2"), QStringLiteral("Maximise / restore"));
    closeButton = makeWindowButton(headerBar, QStringLiteral("\u2715"), QStringLiteral("Close"));
    // Replaces the shared name given by makeWindowButton, so that this button can be styled on its
    // own.
    closeButton->setObjectName(QStringLiteral("winClose"));
    connect(minimiseButton, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(maximiseButton, &QToolButton::clicked, this, &MainWindow::toggleMaximized);
    // Closing goes through the window's close event, unlike the Quit entry, which calls the
    // application's quit.
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);
    headerBar->addWidget(minimiseButton);
    headerBar->addWidget(maximiseButton);
    headerBar->addWidget(closeButton);

    // The order in which items give way when the bar is too narrow: the information text goes
    // first and the menu button last. The simulator button is not listed, so its visibility
    // depends on the connection alone.
    headerFitOrder = {
        {headerInfoLabel, infoAction},   {headerStateLabel, stateAction},
        {logoButton, logoAction},        {themeCombo, themeAction},
        {languageCombo, languageAction}, {calBadge, badgeAction},
        {headerSweepButton, sweepAction}, {headerRunButton, runAction},
        {headerConnectButton, connectAction}, {headerMenuButton, menuAction},
    };

    headerBar->installEventFilter(this);
    // The label covers part of the bar and receives the mouse events there itself, so it needs the
    // filter too if the window is to be dragged by it.
    headerStateLabel->installEventFilter(this);

    // The grip is a direct child of the window, outside any layout; resizeEvent keeps it in the
    // corner.
    sizeGrip = new QSizeGrip(this);
    sizeGrip->resize(windowGripSize, windowGripSize);
    sizeGrip->raise();
}

// Shows everything the device state allows, then hides items from the front of headerFitOrder
// until the bar fits. Starting from the full set each time is what brings items back when the
// window grows. For example, with 600 pixels available and 700 wanted, hiding an 80-pixel
// information text leaves 620, so the state label goes next; if that frees 60, the loop stops at
// 560.
void MainWindow::fitHeaderBar()
{
    // Changing visibility can lead back here through layout and resize events; the flag makes such
    // a nested call return at once. A bar without a width yet has nothing to fit.
    if (!headerBar || headerBar->width() <= 0 || headerFitting)
        return;
    headerFitting = true;

    const bool open = deviceService && deviceService->isConnected();
    // Sweep and Run need a device that can measure: connected, not in update mode and not being
    // flashed. The simulator button is offered only while nothing is connected.
    const bool ready = open && !deviceService->isInUpdateMode() && !deviceService->isFlashing();
    setActionVisible(simulatorAction, !open);
    setActionVisible(sweepAction, ready);
    setActionVisible(runAction, ready);
    setActionVisible(logoAction, true);
    setActionVisible(stateAction, true);
    setActionVisible(connectAction, true);
    // An empty information text takes no room in the bar.
    setActionVisible(infoAction, !headerInfoLabel->text().isEmpty());
    for (QAction *action : {badgeAction, themeAction, languageAction, menuAction})
        setActionVisible(action, true);
    // Drops the layout's cached size, so that the size hint read in the loop reflects the items
    // just shown or hidden.
    headerBar->layout()->invalidate();

    for (const auto &item : qAsConst(headerFitOrder)) {
        if (headerBar->width() >= headerBar->sizeHint().width())
            break;
        // Items already hidden by the device state, such as Sweep while disconnected, free no
        // space and are passed over. If the list runs out before the bar fits, nothing more is
        // hidden.
        if (item.second->isVisible()) {
            item.second->setVisible(false);
            headerBar->layout()->invalidate();
        }
    }

    headerFitting = false;
    fitRailWidth();
}

// Several requests before the event loop runs again are merged into one fit.
void MainWindow::scheduleHeaderFit()
{
    if (headerFitPending)
        return;
    headerFitPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the fit, so a request made during it is queued for another pass and not
        // lost.
        headerFitPending = false;
        fitHeaderBar();
    });
}

// Lets the header act as a title bar: dragging it moves the window and a double click maximises or
// restores it. Returning true consumes the event; whatever is not handled goes on to the base
// class.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const bool header = qobject_cast<QToolBar *>(watched) || watched == headerStateLabel;
    if (!header)
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            break;
        // A maximised window isn't dragged, but the press is still consumed.
        headerDragging = !isMaximized();
        // Distance from the frame's corner to the pointer, kept constant while dragging. A press
        // at (500, 310) on a frame at (400, 300) gives (100, 10); with the pointer at (520, 330)
        // the window moves to (420, 320).
        headerDragOffset = me->globalPosition().toPoint() - frameGeometry().topLeft();
        headerSystemMoveTried = false;
        return true;
    }
    case QEvent::MouseButtonRelease:
        headerDragging = false;
        return true;
    case QEvent::MouseButtonDblClick:
        toggleMaximized();
        return true;
    case QEvent::MouseMove:
        if (headerDragging) {
            // The window system moves the window where it can (snapping, other
            // screens); asked at the first move, so that a double click still
            // arrives. Moving by hand is the fallback.
            if (!headerSystemMoveTried) {
                headerSystemMoveTried = true;
                if (windowHandle() && windowHandle()->startSystemMove()) {
                    // Once the window system has taken over, moving by hand must stop, or both
                    // would position the window.
                    headerDragging = false;
                    return true;
                }
            }
            // move places the frame's corner, the same point the offset was measured from, so the
            // window doesn't jump at the first step.
            move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - headerDragOffset);
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::onCalBadgeClicked()
{
    // Clicking the rail button in code runs the same handlers as a user's click, so the badge
    // needs no page switching of its own.
    if (calibrateRailButton)
        calibrateRailButton->click();
}
