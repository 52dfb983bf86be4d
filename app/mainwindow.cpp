#include "app/mainwindow.h"

#include "app/ui/frameresizer.h"
#include "app/ui/panelhost.h"
#include "app/ui/traceheader.h"
#include "app/ui/windowframeoverlay.h"
#include "charts/chartpane.h"
#include "core/traceformat.h"
#include "devices/deviceservice.h"
#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "workflow/settingsprofile.h"
#include "workflow/sweeploop.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QDateTime>
#include <QTime>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int initialWidth = 1280;
constexpr int initialHeight = 820;
constexpr int chartAreaMargin = 8;
constexpr int logMaxLines = 5000;
constexpr int autosaveIntervalMs = 30000;
constexpr int saveDebounceMs = 1500;
constexpr int memorySlots = 4;
constexpr int traceCount = 8;
constexpr int timingHeartbeatMs = 20;

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    qRegisterMetaType<Theme>("Theme");
    setWindowTitle(QStringLiteral("Pelorix"));
    resize(initialWidth, initialHeight);

    // The only path to the device; its worker thread starts here.
    deviceService = new DeviceService;
    connect(deviceService, &DeviceService::sweepPartial, this, &MainWindow::onSweepPartial);
    connect(deviceService, &DeviceService::sweepFinished, this, &MainWindow::onSweepFinishedSignal);
    connect(deviceService, &DeviceService::opened, this, &MainWindow::onDeviceOpened);

    const SettingsProfile defaults = defaultSettingsProfile();
    for (int i = 0; i < traceCount; ++i) {
        TraceSettings t;
        const ProfileTraceEntry &entry = defaults.traces[i];
        t.sParam = entry.sParam;
        t.format = entry.format;
        t.chart = entry.chart;
        t.colour = QColor(entry.colour);
        const TraceScale scale = defaultTraceScale(t.format);
        t.autoScale = scale.autoScale;
        t.perDiv = scale.perDivision;
        t.ref = scale.referenceValue;
        t.refPos = scale.referencePosition;
        traces.append(t);
    }
    for (int i = 0; i < memorySlots; ++i)
        memories.append(QList<SweepPoint>());

    buildMenuBar();
    headerMenu = new QMenu(this);
    const QList<QAction *> menuActions = menuBar()->actions();
    for (QAction *action : menuActions) {
        if (action->menu())
            headerMenu->addMenu(action->menu());
    }
    menuBar()->hide();
    buildHeaderBar();

    setWindowFlag(Qt::FramelessWindowHint, true);
    restoreWindowGeometry();

    auto *central = new QWidget;
    auto *centralLayout = new QHBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    chartColumn = new QWidget(central);
    chartColumnLayout = new QVBoxLayout(chartColumn);
    chartColumnLayout->setContentsMargins(0, 0, 0, 0);
    chartColumnLayout->setSpacing(0);
    chartArea = new QWidget(chartColumn);
    chartGrid = new QGridLayout(chartArea);
    chartGrid->setContentsMargins(chartAreaMargin, chartAreaMargin, chartAreaMargin, chartAreaMargin);
    chartGrid->setSpacing(chartAreaMargin);

    sidePanelRail = buildSidePanel();
    // No spin box of the window shows step arrows.
    const QList<QAbstractSpinBox *> spins = findChildren<QAbstractSpinBox *>();
    for (QAbstractSpinBox *spin : spins)
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    centralLayout->addWidget(chartColumn, 1);
    centralLayout->addWidget(sidePanelRail, 0);
    setCentralWidget(central);
    QMetaObject::invokeMethod(this, [this] { fitRailWidth(); }, Qt::QueuedConnection);

    if (timingLogEnabled()) {
        auto *heartbeat = new QTimer(this);
        lastHeartbeatMs = QDateTime::currentMSecsSinceEpoch();
        connect(heartbeat, &QTimer::timeout, this, &MainWindow::onTimingHeartbeat);
        heartbeat->start(timingHeartbeatMs);
    }
    sweepTimer = new QTimer(this);
    sweepTimer->setSingleShot(true);
    connect(sweepTimer, &QTimer::timeout, this, &MainWindow::runSweep);
    stallWatchdog = new QTimer(this);
    stallWatchdog->setSingleShot(true);
    connect(stallWatchdog, &QTimer::timeout, this, &MainWindow::onStallWatchdog);
    repaintCatchUpTimer = new QTimer(this);
    repaintCatchUpTimer->setSingleShot(true);
    connect(repaintCatchUpTimer, &QTimer::timeout, this, &MainWindow::updatePlots);
    fullscreenShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    fullscreenShortcut->setContext(Qt::ApplicationShortcut);
    fullscreenShortcut->setEnabled(false);
    connect(fullscreenShortcut, &QShortcut::activated, this, &MainWindow::leaveChartFullscreen);

    buildReadoutPanels();
    installLogSink();

    connect(sweepButton, &QPushButton::clicked, this, &MainWindow::sweepOnce);
    connect(continuousButton, &QPushButton::toggled, this, &MainWindow::toggleContinuous);
    connect(headerSimulatorButton, &QPushButton::clicked, this, &MainWindow::connectSimulator);
    connect(headerSweepButton, &QPushButton::clicked, this, &MainWindow::sweepOnce);
    connect(headerRunButton, &QPushButton::clicked, this, &MainWindow::toggleContinuous);
    connect(headerRunButton, &QPushButton::toggled, this, &MainWindow::onRunButtonToggled);
    for (QPushButton *button : {headerSimulatorButton, headerSweepButton, headerRunButton})
        button->setEnabled(true);
    rebuildCharts();

    uiLanguage = QSettings().value(QStringLiteral("ui/lang"), QStringLiteral("auto")).toString();
    markerTable->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; border: none; border-bottom: 1px solid %2; "
                       "padding: 3px 6px; font-weight: bold; }")
            .arg(uiPalette()[2].name(), uiPalette()[6].name()));

    retranslateWidgets(this);
    for (PanelHost *panel : {markersPanel, analysisPanel, logPanel})
        retranslateWidgets(panel);

    frameOverlay = new WindowFrameOverlay(this, 1);
    toastTimer = new QTimer(this);
    toastTimer->setSingleShot(true);
    connect(toastTimer, &QTimer::timeout, this, &MainWindow::hideSavedToast);
    updateFrameOverlay();
    frameResizer = new FrameResizer(this);

    restoreSession();

    autosaveTimer = new QTimer(this);
    autosaveTimer->setInterval(autosaveIntervalMs);
    connect(autosaveTimer, &QTimer::timeout, this, &MainWindow::onAutosaveTick);
    autosaveTimer->start();
    saveDebounceTimer = new QTimer(this);
    saveDebounceTimer->setSingleShot(true);
    saveDebounceTimer->setInterval(saveDebounceMs);
    connect(saveDebounceTimer, &QTimer::timeout, this, &MainWindow::saveSession);
    sessionSaveEnabled = true;
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::onAboutToQuit);

    applyUiTheme();
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets)
        w->update();
}

MainWindow::~MainWindow()
{
    // A pane shown full screen has no parent; back in the grid it goes with it.
    leaveChartFullscreen();
    redockPanels();
    if (deviceService) {
        deviceService->shutdown();
        delete deviceService;
        deviceService = nullptr;
    }
    setLogSink({});
}

void MainWindow::buildReadoutPanels()
{
    buildMarkerTable();
    markersPanel = new PanelHost(uiTr(QStringLiteral("Markers")), markerTable, chartColumn);
    markersPanel->setMinimumHeight(120);
    markersPanel->setFloatAnchor(chartArea);
    markersPanel->setExpandable(true);

    measureView = new QPlainTextEdit(chartColumn);
    measureView->setReadOnly(true);
    measureView->setFrameShape(QFrame::NoFrame);
    measureView->setObjectName(QStringLiteral("measureView"));
    QPalette measurePalette = measureView->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        measurePalette.setBrush(group, QPalette::Base, uiPalette()[0]);
        measurePalette.setBrush(group, QPalette::Text, uiPalette()[7]);
    }
    measureView->setPalette(measurePalette);
    measureView->setPlainText(uiTr(QStringLiteral("No sweep data yet.")));

    analysisPanel = new PanelHost(uiTr(QStringLiteral("Analysis")), measureView, chartColumn);
    analysisPanel->setColors(uiPalette()[13], uiPalette()[19]);
    analysisPanel->setMinimumHeight(120);
    analysisPanel->setFloatAnchor(chartArea);
    analysisPanel->setExpandable(true);

    readoutSplit = new QSplitter(Qt::Horizontal, chartColumn);
    readoutSplit->setObjectName(QStringLiteral("readoutSplit"));
    readoutSplit->addWidget(markersPanel);
    readoutSplit->addWidget(analysisPanel);
    readoutSplit->setStretchFactor(0, 3);
    readoutSplit->setStretchFactor(1, 2);
    readoutSplit->setSizes({600, 400});
    readoutSplit->setChildrenCollapsible(false);

    logView = new QPlainTextEdit(chartColumn);
    logView->setReadOnly(true);
    logView->document()->setMaximumBlockCount(logMaxLines);
    logView->setMinimumHeight(80);
    logView->setObjectName(QStringLiteral("logView"));

    logPanel = new PanelHost(uiTr(QStringLiteral("Log")), logView, chartColumn);
    logPanel->setClosable(true);
    logPanel->setMinimumHeight(100);
    logPanel->setFloatAnchor(chartArea);
    logPanel->hide();

    chartSplit = new QSplitter(Qt::Vertical, chartColumn);
    chartSplit->setObjectName(QStringLiteral("chartSplit"));
    chartSplit->addWidget(chartArea);
    chartSplit->addWidget(readoutSplit);
    chartSplit->addWidget(logPanel);
    chartSplit->setStretchFactor(0, 1);
    chartSplit->setStretchFactor(1, 0);
    chartSplit->setStretchFactor(2, 0);
    chartSplit->setSizes({560, 170, 180});
    chartSplit->setChildrenCollapsible(false);
    chartColumnLayout->addWidget(chartSplit, 1);

    connect(logPanel, &PanelHost::closed, this, &MainWindow::onLogPanelClosed);
    for (PanelHost *panel : {markersPanel, logPanel, analysisPanel})
        connect(panel, &PanelHost::floatingChanged, this, &MainWindow::onSessionChanged);
    connect(markersPanel, &PanelHost::expandRequested, this, [this] { setReadoutExpansion(1); });
    connect(analysisPanel, &PanelHost::expandRequested, this, [this] { setReadoutExpansion(2); });
}

void MainWindow::buildMarkerTable()
{
    markerTable = new QTableWidget(0, 4, chartColumn);
    markerTable->setHorizontalHeader(new TraceHeader(markerTable));
    markerTable->verticalHeader()->hide();
    markerTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    markerTable->verticalHeader()->setMinimumSectionSize(20);
    markerTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    markerTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    markerTable->setSelectionMode(QAbstractItemView::SingleSelection);
    markerTable->setMinimumHeight(60);
    markerTable->setAlternatingRowColors(false);
    markerTable->setContextMenuPolicy(Qt::CustomContextMenu);
}

void MainWindow::installLogSink()
{
    // Called on any thread: the text is copied and the line reaches the view
    // through the GUI event loop, in the order it was posted.
    setLogSink([this](LogLevel level, const QString &text) {
        const QString copy(text.constData(), text.size());
        QMetaObject::invokeMethod(this, [this, level, copy] { appendLog(level, copy); }, Qt::QueuedConnection);
    });
}

void MainWindow::appendLog(LogLevel level, const QString &text)
{
    if (!logView)
        return;
    QString tag = QStringLiteral("INF");
    QString colour = QStringLiteral("#c8c8ce");
    switch (level) {
    case LogLevel::Warning:
        tag = QStringLiteral("WRN");
        colour = QStringLiteral("#ffcc66");
        break;
    case LogLevel::Error:
        tag = QStringLiteral("ERR");
        colour = QStringLiteral("#ff7070");
        break;
    case LogLevel::Tx:
        tag = QStringLiteral("TX");
        colour = QStringLiteral("#8ab4ff");
        break;
    case LogLevel::Rx:
        tag = QStringLiteral("RX");
        colour = QStringLiteral("#7fd4a8");
        break;
    default:
        break;
    }
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    logView->appendHtml(QStringLiteral("<span style=\"color:#707078\">%1</span> <span style=\"color:%2\">%3 %4</span>")
                            .arg(time, colour, tag, text.toHtmlEscaped()));
}

void MainWindow::setReadoutExpansion(int mode)
{
    if ((mode == 1 || mode == 2) && mode == readoutExpansion)
        mode = 0;
    readoutExpansion = mode;
    markersPanel->setVisible(!(mode == 2 && !markersPanel->isFloating()));
    markersPanel->setExpanded(mode == 1);
    analysisPanel->setVisible(!(mode == 1 && !analysisPanel->isFloating()));
    analysisPanel->setExpanded(mode == 2);
    if (mode != 1 && mode != 2) {
        const int width = readoutSplit->width();
        readoutSplit->setSizes({width * 3 / 5, width * 2 / 5});
    }
    if (sessionSaveEnabled)
        saveDebounceTimer->start();
}

void MainWindow::setMeasureText(const QString &text)
{
    if (!measureView || measureView->toPlainText() == text)
        return;
    QScrollBar *bar = measureView->verticalScrollBar();
    const int value = bar ? bar->value() : 0;
    measureView->setPlainText(text);
    if (bar)
        bar->setValue(value);
}

void MainWindow::redockPanels()
{
    for (PanelHost *panel : {markersPanel, analysisPanel, logPanel}) {
        if (panel && panel->isFloating())
            panel->setFloating(false);
    }
}

void MainWindow::onLogPanelClosed()
{
    if (showLogAction) {
        const QSignalBlocker block(showLogAction);
        showLogAction->setChecked(false);
    }
}

void MainWindow::onShowLogToggled(bool on)
{
    if (!logPanel)
        return;
    logPanel->setVisible(on);
    if (on)
        logPanel->raise();
}

void MainWindow::toggleFloating(PanelHost *panel)
{
    if (!panel)
        return;
    if (panel->isHidden())
        panel->show();
    panel->setFloating(!panel->isFloating());
}

void MainWindow::hideSavedToast()
{
    if (savedToast)
        savedToast->hide();
}
