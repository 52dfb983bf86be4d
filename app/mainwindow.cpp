/*
 * Assembles the main window: it owns the device service and the models, builds the widgets around
 * them and wires the two together. User actions run from widgets to models, and the models'
 * signals bring the results back to the header, charts and read-outs. The build order matters,
 * because later steps use pointers set by earlier ones: firmware windows, menu bar, header,
 * central area, connections, then the restored session. Header fitting is put off to the event
 * loop, so that several changes cost one layout pass.
 */
#include "app/mainwindow.h"

#include "app/calbadge.h"
#include "app/chartgrid.h"
#include "app/dialogs/aboutbox.h"
#include "app/firmwarewindows.h"
#include "app/headerbar.h"
#include "app/markermenus.h"
#include "app/qtuserprompts.h"
#include "app/readoutpanels.h"
#include "app/savednotice.h"
#include "app/sidepanel.h"
#include "app/windowpages.h"
#include "i18n/retranslate.h"
#include "platform/fontconfigload.h"
#include "ui/frameresizer.h"
#include "ui/panelhost.h"
#include "ui/tabbutton.h"
#include "ui/theme.h"
#include "ui/windowframeoverlay.h"
#include "workflow/rules/sweeploop.h"
#include "workflow/windowmodels.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSizeGrip>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

namespace {

constexpr int initialWidth = 1280;
constexpr int initialHeight = 820;
constexpr int timingHeartbeatMs = 20;
constexpr qint64 heartbeatStallMs = 120;
constexpr int windowGripSize = 16;

} // namespace

MainWindow::MainWindow(DeviceServiceSetup setup, MonotonicClock *clock, QWidget *parent)
    : QMainWindow(parent),
      m_service(std::make_unique<DeviceService>(std::move(setup))),
      m_models(std::make_unique<WindowModels>(m_service.get(), clock, nullptr, &m_prompts))
{
    qRegisterMetaType<Theme>("Theme");
    // Before any child exists: a change of the window flags re-parents the
    // window, which styles everything in it again.
    setWindowFlag(Qt::FramelessWindowHint, true);
    setWindowTitle(QStringLiteral("Pelorix"));
    resize(initialWidth, initialHeight);

    // Comes before buildMenuBar(), which connects the firmware action to this object.
    m_firmware = new FirmwareWindows(this, m_service.get(), &m_models->sweep, &m_models->connection);
    buildMenuBar();
    auto *headerMenu = new QMenu(this);
    const QList<QAction *> menuActions = menuBar()->actions();
    for (QAction *action : menuActions) {
        // The header's menu shows the menu bar's own submenus; it does not take ownership of them.
        if (action->menu())
            headerMenu->addMenu(action->menu());
    }
    // Hidden but kept, because it still owns the menus that the header button opens.
    menuBar()->hide();
    m_headerBar = new HeaderBar(this);
    m_headerBar->setMenu(headerMenu);
    addToolBar(m_headerBar);
    // A frameless window has no system border to drag, so the grip gives it a resize corner.
    m_sizeGrip = new QSizeGrip(this);
    m_sizeGrip->resize(windowGripSize, windowGripSize);
    m_sizeGrip->raise();

    restoreWindowGeometry();
    buildCentralArea();

    if (timingLogEnabled()) {
        auto *heartbeat = new QTimer(this);
        // The lambda has to change this value between ticks, which it cannot do to a plain
        // captured copy; the shared pointer holds it for as long as the connection lasts.
        auto last = std::make_shared<qint64>(QDateTime::currentMSecsSinceEpoch());
        connect(heartbeat, &QTimer::timeout, this, [last] {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // Ticks are due every 20 ms, so a long gap means the GUI thread was busy. A gap of 150
            // ms is printed, one of 100 ms is not.
            if (now - *last > heartbeatStallMs)
                std::fprintf(stderr, "TIMING stall: %lld ms\n", static_cast<long long>(now - *last));
            *last = now;
        });
        heartbeat->start(timingHeartbeatMs);
    }

    connectModels();
    connectChoices();
    // The slot kinds follow the traces, and the Display page's summary shows
    // them. The panes are built once, by the restore below: panes built here
    // were thrown away by the restored profile's rebuild.
    m_chartGrid->applyChartLayout(false);

    // The language has to be in force before the walk below, which translates the texts that were
    // built in English.
    m_models->choices.restoreLanguage();
    syncUiChoiceCombos();

    retranslateWidgets(this);
    for (PanelHost *panel :
         {m_readoutPanels->markersPanel(), m_readoutPanels->analysisPanel(), m_readoutPanels->logPanel()})
        retranslateWidgets(panel);

    m_frameOverlay = new WindowFrameOverlay(this, 1);
    updateFrameOverlay();
    m_frameResizer = new FrameResizer(this);

    restoreSession();
    // The restore may leave the grid without panes; they are then built from the layout in force.
    if (m_chartGrid->chartPanes().isEmpty())
        m_chartGrid->rebuildCharts();
    // Comes after the restore, so that the changes made while restoring do not save a
    // half-restored session over the stored one.
    m_models->session.enableSaving();
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // A session already saved at close is not written again once the window is gone; a window
        // still visible is saved, since its state can have changed after that save.
        if (!m_models->session.sessionSavedAtClose() || isVisible())
            saveSession();
    });

    // Applied once everything is built, so the theme reaches all the widgets above; each is then
    // asked to repaint.
    applyUiTheme();
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets)
        w->update();
}

MainWindow::~MainWindow()
{
    // A full-screen chart and floating panels are windows of their own; they go back into this one
    // first, so that they are destroyed with it. The service is shut down next, while the models
    // that use it still exist.
    m_chartGrid->leaveChartFullscreen();
    m_readoutPanels->redockPanels();
    m_service->shutdown();
    // From here on no log message goes to a sink that could lead into the window being destroyed.
    setLogSink({});
}

void MainWindow::buildCentralArea()
{
    // The first widgets that measure text are built here.
    awaitFontConfigurationLoad();
    // Everything is built under its final parent: a widget moved into
    // another parent later is styled and polished again, with all it holds.
    auto *central = new QWidget(this);
    auto *centralLayout = new QHBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    auto *chartColumn = new QWidget(central);
    auto *chartColumnLayout = new QVBoxLayout(chartColumn);
    chartColumnLayout->setContentsMargins(0, 0, 0, 0);
    chartColumnLayout->setSpacing(0);
    WindowModels &m = *m_models;
    m_chartSplit = new QSplitter(Qt::Vertical, chartColumn);
    m_chartSplit->setObjectName(QStringLiteral("chartSplit"));
    m_chartGrid = new ChartGrid(&m.display, &m.sweep, &m.stimulus, &m.measured, m_chartSplit);

    m_sidePanel = new SidePanel(central);
    // No spin box of the window shows step arrows.
    const QList<QAbstractSpinBox *> spins = findChildren<QAbstractSpinBox *>();
    for (QAbstractSpinBox *spin : spins)
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    centralLayout->addWidget(chartColumn, 1);
    centralLayout->addWidget(m_sidePanel, 0);
    setCentralWidget(central);
    // Queued because fitRailWidth() needs a visible window and a header that is laid out; called
    // directly here it would return at once.
    QMetaObject::invokeMethod(
        this, [this] { fitRailWidth(); }, Qt::QueuedConnection);

    // The panels are created before the grid is added, but the addWidget() calls below set the
    // order from top to bottom: charts, read-outs, log.
    m_readoutPanels = new ReadoutPanels(m_chartSplit, m_chartGrid);
    m_chartSplit->addWidget(m_chartGrid);
    m_chartSplit->addWidget(m_readoutPanels->readoutSplit());
    m_chartSplit->addWidget(m_readoutPanels->logPanel());
    // The indexes follow that order. Only the charts stretch: when the column grows by 100 pixels,
    // they get all 100.
    m_chartSplit->setStretchFactor(0, 1);
    m_chartSplit->setStretchFactor(1, 0);
    m_chartSplit->setStretchFactor(2, 0);
    // Starting proportions more than pixels: they add up to 910, and the splitter shares out the
    // height it really has by their ratio.
    m_chartSplit->setSizes({560, 170, 180});
    m_chartSplit->setChildrenCollapsible(false);
    chartColumnLayout->addWidget(m_chartSplit, 1);
    // A page opened over the window keeps clear of the read-outs its
    // settings change.
    m_sidePanel->setReadoutAreas([panels = m_readoutPanels] {
        QList<QRect> areas;
        for (QWidget *panel :
             {static_cast<QWidget *>(panels->markersPanel()), static_cast<QWidget *>(panels->analysisPanel()),
              static_cast<QWidget *>(panels->logPanel())}) {
            // In global coordinates, since a panel may float in a window of its own. Visibility is
            // read at each call, so a hidden panel reserves no space.
            if (panel && panel->isVisible())
                areas.append(QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size()));
        }
        return areas;
    });
    // Made last: it takes the side panel, grid and read-outs built above, and the log action and
    // firmware windows made before this method ran.
    m_pages =
        new WindowPages({this, &m, &m_prompts, m_sidePanel, m_chartGrid, m_readoutPanels, m_showLogAction, m_firmware});
}

void MainWindow::connectModels()
{
    WindowModels &m = *m_models;
    HeaderBar *header = m_headerBar;
    connect(header->connectButton(), &QPushButton::clicked, &m.connection, &DeviceConnection::toggleConnect);
    connect(header->simulatorButton(), &QPushButton::clicked, this, &MainWindow::connectSimulator);
    connect(header->sweepButton(), &QPushButton::clicked, this, &MainWindow::sweepOnce);
    // clicked comes only from the user and carries the new checked state. The answer,
    // continuousChanged, sets the button without a click, so the two do not chase each other.
    connect(header->runButton(), &QPushButton::clicked, &m.sweep, &SweepControl::toggleContinuous);
    connect(header->calBadge(), &QPushButton::clicked, this,
            [this] { m_sidePanel->page(PanelPageId::Calibrate)->button->click(); });
    connect(header->minimiseButton(), &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(header->maximiseButton(), &QToolButton::clicked, this, &MainWindow::toggleMaximized);
    connect(header->closeButton(), &QToolButton::clicked, this, &QWidget::close);
    connect(header, &HeaderBar::maximizeRequested, this, &MainWindow::toggleMaximized);

    connect(&m.sweep, &SweepControl::continuousChanged, header, &HeaderBar::setRunChecked);
    connect(&m.sweep, &SweepControl::headerInfoChanged, header, &HeaderBar::showSweepCounts);

    // The keys the sweep buttons' tooltips promise, in the main window and in
    // every window of its own: pages, floating panels, a full-screen chart
    // (a modal dialog shadows them). A focused text or number field keeps
    // them for typing: it claims printable keys before any shortcut is looked
    // up.
    auto *sweepKey = new QShortcut(QKeySequence(Qt::Key_Space), this);
    auto *runKey = new QShortcut(QKeySequence(Qt::Key_R), this);
    for (QShortcut *key : {sweepKey, runKey}) {
        key->setContext(Qt::ApplicationShortcut);
        // Otherwise holding R down would switch continuous mode on and off again and again.
        key->setAutoRepeat(false);
    }
    connect(sweepKey, &QShortcut::activated, &m.sweep, &SweepControl::sweepOnce);
    connect(runKey, &QShortcut::activated, &m.sweep, [&m] { m.sweep.toggleContinuous(!m.sweep.continuousMode()); });
    auto showDeviceTexts = [this] { m_headerBar->showDeviceTexts(m_models->connection.deviceInfoTexts()); };
    auto showDeviceControls = [this] {
        const DeviceControlState &c = m_models->connection.deviceControls();
        m_headerBar->setConnectText(c.headerConnectText);
        m_dfuFirmwareAction->setVisible(c.dfuFirmwareVisible);
        // A new Connect text changes the width needed, and the device state decides which buttons
        // show.
        scheduleHeaderFit();
    };
    connect(&m.connection, &DeviceConnection::deviceInfoTextsChanged, this, showDeviceTexts);
    connect(&m.connection, &DeviceConnection::deviceControlsChanged, this, showDeviceControls);
    // Signals report only later changes, so the present state is shown once by hand.
    showDeviceTexts();
    showDeviceControls();
    // The calibration chip follows the calibration and each new sweep's grid.
    auto showChip = [this] { showCalChip(m_headerBar->calBadge(), m_models->calibration.calChip()); };
    connect(&m.calibration, &CalibrationSession::stateChanged, this, showChip);
    connect(&m.sweep, &SweepControl::plotsDue, this, showChip);
    showChip();

    connect(&m.display, &DisplayModel::logXChanged, this, [this](bool on) {
        // The model already has this value; without the block the action's toggled signal would
        // send it back to setLogX().
        const QSignalBlocker block(m_logFreqAction);
        m_logFreqAction->setChecked(on);
    });
    connect(m_chartGrid, &ChartGrid::displayPanelRequested, this,
            [this] { m_sidePanel->openPanel(PanelPageId::Display); });
    connect(m_chartGrid, &ChartGrid::layoutChosen, &m.session, &SessionState::scheduleSave);

    ReadoutPanels *panels = m_readoutPanels;
    connect(panels, &ReadoutPanels::logPanelClosed, this, [this] {
        // The panel has already closed, so the check mark follows without calling setLogVisible()
        // again.
        const QSignalBlocker block(m_showLogAction);
        m_showLogAction->setChecked(false);
    });
    connect(panels, &ReadoutPanels::sessionChanged, &m.session, &SessionState::onSessionChanged);
    connect(panels, &ReadoutPanels::expansionChanged, &m.session, &SessionState::scheduleSave);
    connect(&m.session, &SessionState::saveDue, this, &MainWindow::saveSession);
    connect(&m.session, &SessionState::autosaveDue, this, [this] {
        // Compares the bytes with those last saved, so an autosave that finds no change writes
        // nothing.
        if (serializeSession() != m_models->session.savedSessionBytes())
            saveSession();
    });
    connectMeasuring();
}

void MainWindow::connectMeasuring()
{
    WindowModels &m = *m_models;
    ChartGrid *grid = m_chartGrid;
    ReadoutPanels *panels = m_readoutPanels;
    Markers *markers = &m.markers;
    grid->setPrompts(&m_prompts);
    // The grid only reports what the user did. Markers changes its own state and sends the result
    // back through chartMarkersChanged, which is what the charts draw.
    connect(grid, &ChartGrid::markerRequested, markers, &Markers::placeMarker);
    connect(grid, &ChartGrid::markerDragged, markers, &Markers::onMarkerDragged);
    connect(grid, &ChartGrid::markerPointSelected, markers, &Markers::onMarkerNumberChosen);
    connect(grid, &ChartGrid::markerContextRequested, markers,
            [markers](QPoint globalPos, int pointIndex, int markerNumber) {
                execChartMarkerMenu(markers, globalPos, pointIndex, markerNumber);
            });
    connect(markers, &Markers::chartMarkersChanged, grid, &ChartGrid::setChartMarkers);
    connect(&m.limits, &LimitLines::limitDisplayChanged, grid, &ChartGrid::setLimitDisplay);
    // The signal carries no table, so the lambda fetches the current one from the model.
    connect(markers, &Markers::tableChanged, panels,
            [panels, markers] { panels->showMarkerTable(markers->markerTable()); });
    connect(panels, &ReadoutPanels::markerRowClicked, markers, &Markers::onMarkerRow);
    connect(panels, &ReadoutPanels::markerTableMenuRequested, markers,
            [markers](QPoint globalPos, int markerNumber) { execTableMarkerMenu(markers, globalPos, markerNumber); });
    connect(&m.analysis, &AnalysisModel::textChanged, panels, &ReadoutPanels::setMeasureText);
    // What the read-outs show before the first sweep.
    markers->updateTraceMarkers();
    m.limits.updateTraceReadout();
}

void MainWindow::buildMenuBar()
{
    QMenuBar *bar = menuBar();

    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    TraceExport *exports = &m_models->exports;
    file->addAction(QStringLiteral("Save S1P..."), exports, &TraceExport::saveS1P);
    file->addAction(QStringLiteral("Save S2P..."), exports, &TraceExport::saveS2P);
    file->addAction(QStringLiteral("Save CSV..."), exports, &TraceExport::saveCsv);
    file->addSeparator();
    file->addAction(QStringLiteral("&Quit"), qApp, &QCoreApplication::quit);

    QMenu *device = bar->addMenu(QStringLiteral("&Device"));
    device->addAction(QStringLiteral("Connect / Disconnect"), &m_models->connection, &DeviceConnection::toggleConnect);
    // Kept as a member because the device's control state shows and hides it later.
    m_dfuFirmwareAction = device->addAction(QStringLiteral("Firmware update (DFU)..."));
    connect(m_dfuFirmwareAction, &QAction::triggered, m_firmware, &FirmwareWindows::openDfu);

    QMenu *view = bar->addMenu(QStringLiteral("&View"));
    m_logFreqAction = view->addAction(QStringLiteral("Logarithmic frequency axis"));
    m_logFreqAction->setCheckable(true);
    connect(m_logFreqAction, &QAction::toggled, &m_models->display, &DisplayModel::setLogX);
    view->addSeparator();
    m_showLogAction = view->addAction(QStringLiteral("Show log"));
    m_showLogAction->setCheckable(true);
    m_showLogAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    // The lambda looks the panels up when it runs: they do not exist yet while the menus are
    // built. The floating entries below rely on the same.
    connect(m_showLogAction, &QAction::toggled, this, [this](bool on) { m_readoutPanels->setLogVisible(on); });
    view->addSeparator();
    view->addAction(QStringLiteral("Float markers panel"), this,
                    [this] { m_readoutPanels->toggleFloating(m_readoutPanels->markersPanel()); });
    view->addAction(QStringLiteral("Float log panel"), this,
                    [this] { m_readoutPanels->toggleFloating(m_readoutPanels->logPanel()); });

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("About Pelorix"), this, [this] { showAboutBox(this); });
}

// This and the next three methods only forward to a model. They give the window parameterless
// calls of its own, the form that start-up slot names can refer to.
void MainWindow::connectSimulator()
{
    m_models->connection.connectSimulator();
}

void MainWindow::sweepOnce()
{
    m_models->sweep.sweepOnce();
}

void MainWindow::armContinuous()
{
    m_models->connection.armContinuous();
}

void MainWindow::autoConnect()
{
    m_models->connection.autoConnect();
}

void MainWindow::fitHeaderBar()
{
    const bool open = m_service->isConnected();
    // Open is not yet ready: a device in update mode or being flashed hides Simulator, as any open
    // device does, but gets no Sweep or Run.
    const bool ready = open && !m_service->isInUpdateMode() && !m_service->isFlashing();
    m_headerBar->fitHeaderBar(open, ready);
    // Second, because the fit above can move the minimise button that the rail width is measured
    // from.
    fitRailWidth();
}

void MainWindow::scheduleHeaderFit()
{
    // One pending fit serves all requests: three changes within one event lead to a single pass.
    if (m_headerFitPending)
        return;
    m_headerFitPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the fit, so that a change the fit itself causes can schedule another.
        m_headerFitPending = false;
        fitHeaderBar();
    });
}

void MainWindow::fitRailWidth()
{
    if (!isVisible() || m_headerBar->width() <= 0)
        return;
    // Passes the window's width and the left edge of the minimise button in window coordinates,
    // for example 1280 and 1180. Both mean something only after layout, hence the test above.
    m_sidePanel->fitRailWidth(width(), m_headerBar->minimiseButton()->mapTo(this, QPoint(0, 0)).x());
}
