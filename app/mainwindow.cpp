#include "app/mainwindow.h"

#include "app/calbadge.h"
#include "app/chartgrid.h"
#include "app/dialogs/ecaldialog.h"
#include "app/dialogs/firmwaredialog.h"
#include "app/dialogs/serialflashdialog.h"
#include "app/headerbar.h"
#include "app/markermenus.h"
#include "app/pages/calibratepage.h"
#include "app/pages/devicepage.h"
#include "app/pages/displaypage.h"
#include "app/pages/filespage.h"
#include "app/pages/markerspage.h"
#include "app/pages/measurepage.h"
#include "app/pages/stimuluspage.h"
#include "app/qtuserprompts.h"
#include "app/readoutpanels.h"
#include "app/sidepanel.h"
#include "app/ui/frameresizer.h"
#include "app/ui/panelhost.h"
#include "app/ui/tabbutton.h"
#include "app/ui/theme.h"
#include "app/ui/windowframeoverlay.h"
#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "platform/fontconfigload.h"
#include "workflow/serialflashsession.h"
#include "workflow/sweeploop.h"
#include "workflow/windowmodels.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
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

    buildMenuBar();
    auto *headerMenu = new QMenu(this);
    const QList<QAction *> menuActions = menuBar()->actions();
    for (QAction *action : menuActions) {
        if (action->menu())
            headerMenu->addMenu(action->menu());
    }
    menuBar()->hide();
    m_headerBar = new HeaderBar(this);
    m_headerBar->setMenu(headerMenu);
    addToolBar(m_headerBar);
    m_sizeGrip = new QSizeGrip(this);
    m_sizeGrip->resize(windowGripSize, windowGripSize);
    m_sizeGrip->raise();

    restoreWindowGeometry();
    buildCentralArea();

    if (timingLogEnabled()) {
        auto *heartbeat = new QTimer(this);
        auto last = std::make_shared<qint64>(QDateTime::currentMSecsSinceEpoch());
        connect(heartbeat, &QTimer::timeout, this, [last] {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (now - *last > heartbeatStallMs)
                std::fprintf(stderr, "TIMING stall: %lld ms\n", static_cast<long long>(now - *last));
            *last = now;
        });
        heartbeat->start(timingHeartbeatMs);
    }

    connectModels();
    connectChoicesAndFiles();
    // The slot kinds follow the traces, and the Display page's summary shows
    // them. The panes are built once, by the restore below: panes built here
    // were thrown away by the restored profile's rebuild.
    m_chartGrid->applyChartLayout(false);

    m_models->session.uiLanguage = QSettings().value(QStringLiteral("ui/lang"), QStringLiteral("auto")).toString();
    syncUiChoiceCombos();

    retranslateWidgets(this);
    for (PanelHost *panel :
         {m_readoutPanels->markersPanel(), m_readoutPanels->analysisPanel(), m_readoutPanels->logPanel()})
        retranslateWidgets(panel);
    m_shownLanguageId = uiLanguageId();

    m_frameOverlay = new WindowFrameOverlay(this, 1);
    updateFrameOverlay();
    m_frameResizer = new FrameResizer(this);

    restoreSession();
    if (m_chartGrid->chartPanes().isEmpty())
        m_chartGrid->rebuildCharts();
    m_models->session.enableSaving();
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::onAboutToQuit);

    applyUiTheme();
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets)
        w->update();
}

MainWindow::~MainWindow()
{
    m_chartGrid->leaveChartFullscreen();
    m_readoutPanels->redockPanels();
    m_service->shutdown();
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
    m_chartColumn = new QWidget(central);
    auto *chartColumnLayout = new QVBoxLayout(m_chartColumn);
    chartColumnLayout->setContentsMargins(0, 0, 0, 0);
    chartColumnLayout->setSpacing(0);
    WindowModels &m = *m_models;
    m_chartSplit = new QSplitter(Qt::Vertical, m_chartColumn);
    m_chartSplit->setObjectName(QStringLiteral("chartSplit"));
    m_chartGrid = new ChartGrid(&m.display, &m.sweep, &m.stimulus, &m.calibration, m_chartSplit);

    m_sidePanel = new SidePanel(central);
    // The pages are built when first opened (or asked for by their accessor).
    for (int id = PanelPageId::Device; id <= PanelPageId::Files; ++id)
        m_sidePanel->setPageBuilder(id, [this, id](QWidget *host) { return buildPage(id, host); });
    // No spin box of the window shows step arrows.
    const QList<QAbstractSpinBox *> spins = findChildren<QAbstractSpinBox *>();
    for (QAbstractSpinBox *spin : spins)
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    centralLayout->addWidget(m_chartColumn, 1);
    centralLayout->addWidget(m_sidePanel, 0);
    setCentralWidget(central);
    QMetaObject::invokeMethod(
        this, [this] { fitRailWidth(); }, Qt::QueuedConnection);

    m_readoutPanels = new ReadoutPanels(m_chartSplit, m_chartGrid);
    m_chartSplit->addWidget(m_chartGrid);
    m_chartSplit->addWidget(m_readoutPanels->readoutSplit());
    m_chartSplit->addWidget(m_readoutPanels->logPanel());
    m_chartSplit->setStretchFactor(0, 1);
    m_chartSplit->setStretchFactor(1, 0);
    m_chartSplit->setStretchFactor(2, 0);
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
            if (panel && panel->isVisible())
                areas.append(QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size()));
        }
        return areas;
    });
}

StimulusPage *MainWindow::stimulusPage()
{
    m_sidePanel->buildPageContent(PanelPageId::Stimulus);
    return m_stimulusPage;
}

DevicePage *MainWindow::devicePage()
{
    m_sidePanel->buildPageContent(PanelPageId::Device);
    return m_devicePage;
}

CalibratePage *MainWindow::calibratePage()
{
    m_sidePanel->buildPageContent(PanelPageId::Calibrate);
    return m_calibratePage;
}

DisplayPage *MainWindow::displayPage()
{
    m_sidePanel->buildPageContent(PanelPageId::Display);
    return m_displayPage;
}

FilesPage *MainWindow::filesPage()
{
    m_sidePanel->buildPageContent(PanelPageId::Files);
    return m_filesPage;
}

MarkersPage *MainWindow::markersPage()
{
    m_sidePanel->buildPageContent(PanelPageId::Markers);
    return m_markersPage;
}

MeasurePage *MainWindow::measurePage()
{
    m_sidePanel->buildPageContent(PanelPageId::Measure);
    return m_measurePage;
}

QWidget *MainWindow::buildPage(int id, QWidget *host)
{
    WindowModels &m = *m_models;
    QWidget *page = nullptr;
    switch (id) {
    case PanelPageId::Device:
        m_devicePage = new DevicePage(&m, &m_prompts, host);
        page = m_devicePage;
        break;
    case PanelPageId::Stimulus:
        m_stimulusPage = new StimulusPage(&m.stimulus, host);
        m_stimulusPage->setContinuousChecked(m.sweep.continuousMode());
        connect(m_stimulusPage, &StimulusPage::sweepRequested, &m.sweep, &SweepControl::sweepOnce);
        connect(m_stimulusPage, &StimulusPage::continuousToggled, &m.sweep, &SweepControl::toggleContinuous);
        connect(&m.sweep, &SweepControl::continuousChanged, m_stimulusPage, &StimulusPage::setContinuousChecked);
        page = m_stimulusPage;
        break;
    case PanelPageId::Calibrate:
        m_calibratePage = new CalibratePage(&m.calibration, &m.calSlots, host);
        connect(m_calibratePage, &CalibratePage::ecalRequested, this, &MainWindow::openEcal);
        page = m_calibratePage;
        break;
    case PanelPageId::Display:
        m_displayPage = new DisplayPage(&m.display, m_chartGrid->chartLayout(), host);
        m_displayPage->setChartSummary(m_chartGrid->chartSummary());
        connect(m_displayPage, &DisplayPage::layoutChosen, m_chartGrid, &ChartGrid::onLayoutChosen);
        connect(m_chartGrid, &ChartGrid::chartLayoutChanged, m_displayPage, &DisplayPage::setChartLayout);
        connect(m_chartGrid, &ChartGrid::chartSummaryChanged, m_displayPage, &DisplayPage::setChartSummary);
        // A memory holds the sweep as received; the charts correct it like the live one.
        connect(m_displayPage, &DisplayPage::storeMemoryRequested, &m.display,
                [&m](int slot) { m.display.storeMemory(slot, m.sweep.lastRawSweep()); });
        page = m_displayPage;
        break;
    case PanelPageId::Files:
        m_filesPage = new FilesPage(&m.exports, host);
        connectFilesPage();
        page = m_filesPage;
        break;
    case PanelPageId::Markers:
        m_markersPage = new MarkersPage(&m.markers, host);
        page = m_markersPage;
        break;
    case PanelPageId::Measure:
        m_measurePage = new MeasurePage(&m.analysis, &m.limits, host);
        page = m_measurePage;
        break;
    default:
        return nullptr;
    }
    // No spin box of the window shows step arrows.
    const QList<QAbstractSpinBox *> spins = page->findChildren<QAbstractSpinBox *>();
    for (QAbstractSpinBox *spin : spins)
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Built in the language in force, as the window's own texts were.
    retranslateWidgets(page);
    if (id == PanelPageId::Device)
        connectDevicePage();
    else if (id == PanelPageId::Files)
        syncUiChoiceCombos();
    return page;
}

void MainWindow::connectModels()
{
    WindowModels &m = *m_models;
    HeaderBar *header = m_headerBar;
    connect(header->connectButton(), &QPushButton::clicked, &m.connection, &DeviceConnection::toggleConnect);
    connect(header->simulatorButton(), &QPushButton::clicked, this, &MainWindow::connectSimulator);
    connect(header->sweepButton(), &QPushButton::clicked, this, &MainWindow::sweepOnce);
    connect(header->runButton(), &QPushButton::clicked, &m.sweep, &SweepControl::toggleContinuous);
    connect(header->calBadge(), &QPushButton::clicked, this,
            [this] { m_sidePanel->page(PanelPageId::Calibrate)->button->click(); });
    connect(header->minimiseButton(), &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(header->maximiseButton(), &QToolButton::clicked, this, &MainWindow::toggleMaximized);
    connect(header->closeButton(), &QToolButton::clicked, this, &QWidget::close);
    connect(header, &HeaderBar::maximizeRequested, this, &MainWindow::toggleMaximized);

    connect(&m.sweep, &SweepControl::continuousChanged, header, &HeaderBar::setRunChecked);
    connect(&m.sweep, &SweepControl::headerInfoChanged, header, &HeaderBar::setInfoText);

    // The keys the sweep buttons' tooltips promise, in the main window and in
    // every window of its own: pages, floating panels, a full-screen chart
    // (a modal dialog shadows them). A focused text or number field keeps
    // them for typing: it claims printable keys before any shortcut is looked
    // up.
    auto *sweepKey = new QShortcut(QKeySequence(Qt::Key_Space), this);
    auto *runKey = new QShortcut(QKeySequence(Qt::Key_R), this);
    for (QShortcut *key : {sweepKey, runKey}) {
        key->setContext(Qt::ApplicationShortcut);
        key->setAutoRepeat(false);
    }
    connect(sweepKey, &QShortcut::activated, &m.sweep, &SweepControl::sweepOnce);
    connect(runKey, &QShortcut::activated, &m.sweep, [&m] { m.sweep.toggleContinuous(!m.sweep.continuousMode()); });
    connect(&m.connection, &DeviceConnection::deviceInfoTextsChanged, this, &MainWindow::showDeviceInfoTexts);
    connect(&m.connection, &DeviceConnection::deviceControlsChanged, this, &MainWindow::showDeviceControls);
    showDeviceInfoTexts();
    showDeviceControls();
    // The Device page's status line, for a page built after it was said.
    connect(&m, &WindowModels::statusText, this, [this](const QString &text) { m_deviceStatusText = text; });
    connect(&m.connection, &DeviceConnection::firmwareWindowWanted, this, &MainWindow::openFirmwareDialog);
    connect(&m.connection, &DeviceConnection::serialFlashWindowWanted, this, &MainWindow::openSerialFlashDialog);
    // The calibration chip follows the calibration and each new sweep's grid.
    auto showChip = [this] { showCalChip(m_headerBar->calBadge(), m_models->calibration.calChip()); };
    connect(&m.calibration, &CalibrationSession::stateChanged, this, showChip);
    connect(&m.sweep, &SweepControl::plotsDue, this, showChip);
    showChip();

    connect(&m.display, &DisplayModel::logXChanged, this, [this](bool on) {
        const QSignalBlocker block(m_logFreqAction);
        m_logFreqAction->setChecked(on);
    });
    connect(m_chartGrid, &ChartGrid::displayPanelRequested, this,
            [this] { m_sidePanel->openPanel(PanelPageId::Display); });
    connect(m_chartGrid, &ChartGrid::layoutChosen, &m.session, &SessionState::scheduleSave);

    ReadoutPanels *panels = m_readoutPanels;
    connect(panels, &ReadoutPanels::logPanelClosed, this, [this] {
        const QSignalBlocker block(m_showLogAction);
        m_showLogAction->setChecked(false);
    });
    connect(panels, &ReadoutPanels::sessionChanged, &m.session, &SessionState::onSessionChanged);
    connect(panels, &ReadoutPanels::expansionChanged, &m.session, &SessionState::scheduleSave);
    connect(&m.session, &SessionState::saveDue, this, &MainWindow::saveSession);
    connect(&m.session, &SessionState::autosaveDue, this, &MainWindow::onAutosaveTick);
    connectMeasuring();
}

void MainWindow::connectMeasuring()
{
    WindowModels &m = *m_models;
    ChartGrid *grid = m_chartGrid;
    ReadoutPanels *panels = m_readoutPanels;
    Markers *markers = &m.markers;
    grid->setPrompts(&m_prompts);
    connect(grid, &ChartGrid::readoutDue, &m, &WindowModels::refreshReadouts);
    connect(grid, &ChartGrid::markerRequested, markers, &Markers::placeMarker);
    connect(grid, &ChartGrid::markerDragged, markers, &Markers::onMarkerDragged);
    connect(grid, &ChartGrid::markerPointSelected, markers, &Markers::onMarkerNumberChosen);
    connect(grid, &ChartGrid::markerContextRequested, markers,
            [markers](QPoint globalPos, int pointIndex, int markerNumber) {
                execChartMarkerMenu(markers, globalPos, pointIndex, markerNumber);
            });
    connect(markers, &Markers::chartMarkersChanged, grid, &ChartGrid::setChartMarkers);
    connect(&m.limits, &LimitLines::limitDisplayChanged, grid, &ChartGrid::setLimitDisplay);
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
    m_connectAction = device->addAction(QStringLiteral("Connect / Disconnect"));
    connect(m_connectAction, &QAction::triggered, &m_models->connection, &DeviceConnection::toggleConnect);
    m_dfuFirmwareAction = device->addAction(QStringLiteral("Firmware update (DFU)..."));
    connect(m_dfuFirmwareAction, &QAction::triggered, this, &MainWindow::openFirmwareDialog);

    QMenu *view = bar->addMenu(QStringLiteral("&View"));
    m_logFreqAction = view->addAction(QStringLiteral("Logarithmic frequency axis"));
    m_logFreqAction->setCheckable(true);
    connect(m_logFreqAction, &QAction::toggled, &m_models->display, &DisplayModel::setLogX);
    view->addSeparator();
    m_showLogAction = view->addAction(QStringLiteral("Show log"));
    m_showLogAction->setCheckable(true);
    m_showLogAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    connect(m_showLogAction, &QAction::toggled, this, [this](bool on) { m_readoutPanels->setLogVisible(on); });
    view->addSeparator();
    view->addAction(QStringLiteral("Float markers panel"), this,
                    [this] { m_readoutPanels->toggleFloating(m_readoutPanels->markersPanel()); });
    view->addAction(QStringLiteral("Float log panel"), this,
                    [this] { m_readoutPanels->toggleFloating(m_readoutPanels->logPanel()); });

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("About Pelorix"), this, &MainWindow::showAbout);
}

void MainWindow::openEcal()
{
    CalibrationSession &calibration = m_models->calibration;
    CalibrationSession::EcalContext context;
    if (!calibration.beginElectronicCalibration(&context))
        return;
    const StimulusModel &stimulus = m_models->stimulus;
    ECalDialog dialog(m_service.get(), stimulus.startMHz() * 1e6, stimulus.stopMHz() * 1e6, stimulus.points(), this);
    retranslateWidgets(&dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    calibration.finishElectronicCalibration(context, accepted, dialog.calibration(), dialog.twelveTerm());
}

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

void MainWindow::connectDevicePage()
{
    // What was said and set before the page was built.
    m_devicePage->setShowLogChecked(m_showLogAction->isChecked());
    if (!m_deviceStatusText.isNull())
        m_devicePage->statusLabel()->setText(m_deviceStatusText);
    connect(m_devicePage, &DevicePage::showLogToggled, this, [this](bool on) {
        m_showLogAction->setChecked(on);
        if (on)
            m_readoutPanels->logPanel()->raise();
    });
    connect(m_showLogAction, &QAction::toggled, m_devicePage, &DevicePage::setShowLogChecked);
    connect(m_readoutPanels, &ReadoutPanels::logPanelClosed, m_devicePage,
            [this] { m_devicePage->setShowLogChecked(false); });
    connect(m_devicePage->dfuFirmwareButton(), &QPushButton::clicked, this, &MainWindow::openFirmwareDialog);
    connect(m_devicePage->keldorFirmwareButton(), &QPushButton::clicked, this, &MainWindow::onSerialFlashClicked);
}

void MainWindow::openFirmwareDialog()
{
    if (!m_firmwareDialog) {
        m_firmwareDialog = new FirmwareDialog(this, nullptr, nullptr, m_service->usbBackend());
        m_firmwareDialog->setModal(false);
        m_firmwareDialog->setAttribute(Qt::WA_DeleteOnClose, false);
        retranslateWidgets(m_firmwareDialog);
    }
    m_firmwareDialog->refreshDevices();
    m_firmwareDialog->show();
    m_firmwareDialog->raise();
    m_firmwareDialog->activateWindow();
}

void MainWindow::openSerialFlashDialog()
{
    SweepControl &sweep = m_models->sweep;
    if (sweep.continuousMode())
        sweep.toggleContinuous(false);
    sweep.stopSweeping();
    if (!m_serialFlashDialog) {
        m_serialFlashDialog = new SerialFlashDialog(m_service.get(), this);
        m_serialFlashDialog->setAttribute(Qt::WA_DeleteOnClose, false);
        // A flash starting or ending changes which device options may be used.
        connect(&m_serialFlashDialog->session(), &SerialFlashSession::changed, &m_models->connection,
                &DeviceConnection::syncDeviceControls);
        retranslateWidgets(m_serialFlashDialog);
    }
    // Modal while a Keldor is open: the analyser must not be used during its update.
    m_serialFlashDialog->setModal(m_service->isKeldorOpen());
    m_serialFlashDialog->setDeviceStatus(m_service->deviceInfo().name);
    m_serialFlashDialog->show();
    m_serialFlashDialog->raise();
    m_serialFlashDialog->activateWindow();
}

void MainWindow::onSerialFlashClicked()
{
    if (m_service->isConnected() && m_service->isKeldor())
        openSerialFlashDialog();
}

void MainWindow::showDeviceInfoTexts()
{
    const DeviceInfoTexts &t = m_models->connection.deviceInfoTexts();
    QLabel *state = m_headerBar->stateLabel();
    if (t.headerStateTranslatable) {
        setTranslatableText(state, t.headerState);
    } else {
        // The device's name and version: a language change leaves it alone.
        state->setProperty(kEnTextProperty, QVariant());
        state->setProperty(kAppliedTextProperty, QVariant());
        state->setText(t.headerState);
    }
    m_headerBar->setInfoText(t.headerInfo);
    QPushButton *button = m_headerBar->connectButton();
    setTranslatableText(button, t.headerConnectText);
    button->setProperty(kEnTipProperty, t.headerConnectTip);
    button->setProperty(kAppliedTipProperty, uiTr(t.headerConnectTip));
    button->setToolTip(uiTr(t.headerConnectTip));
}

void MainWindow::showDeviceControls()
{
    const DeviceControlState &c = m_models->connection.deviceControls();
    setTranslatableText(m_headerBar->connectButton(), c.headerConnectText);
    m_dfuFirmwareAction->setVisible(c.dfuFirmwareVisible);
    scheduleHeaderFit();
}

void MainWindow::fitHeaderBar()
{
    const bool open = m_service->isConnected();
    const bool ready = open && !m_service->isInUpdateMode() && !m_service->isFlashing();
    m_headerBar->fitHeaderBar(open, ready);
    fitRailWidth();
}

void MainWindow::scheduleHeaderFit()
{
    if (m_headerFitPending)
        return;
    m_headerFitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_headerFitPending = false;
        fitHeaderBar();
    });
}

void MainWindow::fitRailWidth()
{
    if (!isVisible() || m_headerBar->width() <= 0)
        return;
    m_sidePanel->fitRailWidth(width(), m_headerBar->minimiseButton()->mapTo(this, QPoint(0, 0)).x());
}
