// The program's single frameless top-level window and the owner of its state:
// the device service, the sweep and session state, the header bar, the
// side-panel rail and pages, the read-out panels and the timers. Construction
// lives in app/, behaviour in workflow/ by area. GUI thread.
#pragma once

#include "app/ui/theme.h"
#include "calibration/calrecords.h"
#include "charts/tracesettings.h"
#include "core/logsink.h"
#include "core/sweeppoint.h"
#include "core/sweeprequest.h"
#include "workflow/stimuluslimits.h"

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <array>

class ChartPane;
class DeviceService;
class FrameResizer;
class PanelHost;
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSettings;
class QShortcut;
class QSizeGrip;
class QSpinBox;
class QSplitter;
class QTableWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class TabButton;
class WindowFrameOverlay;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Read-out panels.
    void appendLog(LogLevel level, const QString &text);
    void setReadoutExpansion(int mode);
    void setMeasureText(const QString &text);
    void redockPanels();

    // Window chrome.
    void toggleMaximized();
    void updateFrameOverlay();
    void updateMinimumSize();
    void scheduleRememberNormalGeometry();
    void rememberNormalGeometry();

    // Header bar.
    void fitHeaderBar();
    void scheduleHeaderFit();

    // Side panel.
    QVBoxLayout *addPage(const QString &title);
    void showPanelPage(QDialog *page, TabButton *button);
    void openPanelByTitle();
    void fitRailWidth();

    // Session.
    void restoreWindowGeometry();
    void restoreSession();
    void saveSession();
    QByteArray serializeSession() const;
    void restoreFloatingPanel(QSettings &settings, const QString &name, PanelHost *panel,
                              bool *floated = nullptr);
    void saveFloatingPanel(QSettings &settings, const QString &name, PanelHost *panel) const;
    void appendSessionLog(const QString &text) const;

public slots:
    // Connection (workflow/connection.cpp).
    void connectSimulator();
    void connectDemo(bool twoPort);
    // Sweep control (workflow/sweepcontrol.cpp).
    void sweepOnce();
    void armContinuous();
    void toggleContinuous(bool on);
    void runSweep();
    void startSweep();
    // Chart grid (workflow/chartgrid.cpp).
    void applyFormat();
    void applyLogX(bool on);
    void onSmithReadoutChanged(int mode);
    void onSmithAdmittanceChanged(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class MainWindowTestAccess;

    void buildMenuBar();
    void buildHeaderBar();
    QToolButton *makeWindowButton(QToolBar *bar, const QString &glyph, const QString &tip);
    QWidget *buildSidePanel();
    void orderRail();
    void buildReadoutPanels();
    void buildMarkerTable();
    void installLogSink();
    void onCalBadgeClicked();
    void onLogPanelClosed();
    void onShowLogToggled(bool on);
    void toggleFloating(PanelHost *panel);
    void onSessionChanged();
    void onAutosaveTick();
    void onAboutToQuit();
    void hideSavedToast();
    QRect sessionWindowRect() const;

    // Connection (workflow/connection.cpp).
    void onDeviceOpened(bool ok, const QString &port, const QString &error);
    int deviceProfile() const;
    void updateDeviceInfo();

    // Sweep control (workflow/sweepcontrol.cpp).
    SweepRequest makeSweepRequest() const;
    void onSweepFinishedSignal(qulonglong id, const QList<SweepPoint> &points, const QString &error);
    void onSweepFinished(const QList<SweepPoint> &points, const QString &error);
    void onSweepPartial(qulonglong id, const QList<SweepPoint> &points);
    void processPartialSweep(const QList<SweepPoint> &points);
    void onStallWatchdog();
    void onRunButtonToggled(bool checked);
    void onTimingHeartbeat();
    double lastSweepMs() const;
    void setStatusText(const QString &text);

    // Stimulus (app/stimuluspage.cpp builds the page, workflow/stimulus.cpp
    // holds the handlers and limits).
    void buildStimulusPage(QVBoxLayout *content);
    QDoubleSpinBox *addFrequencyRow(QGridLayout *grid, const QString &label, int row);
    StimulusLimits stimulusLimits() const;
    double deviceMinFrequency() const;
    double deviceMaxFrequency() const;
    double deviceExtendedMaxFrequency() const;
    int deviceMaxPoints() const;
    void setSweepRange(double startMHz, double stopMHz);
    void syncZeroSpanMode(double startMHz, double stopMHz);
    void refreshRangeLabels();
    void syncPointsPreset();
    void updateStimulusHints();
    void stimulusEditTail();
    void onStartEdited(double value);
    void onStopEdited(double value);
    void onCenterEdited(double value);
    void onSpanEdited(double value);
    void onZoomOut();
    void onZoomIn();
    void onShiftLeft();
    void onShiftRight();
    void onBandPreset(double lowHz, double highHz, bool usableMax);
    void onPointsPreset(int index);
    void onPointsChanged(int value);
    void onSweepModeChanged(int index);
    void onCwEdited(double value);

    // Chart grid (workflow/chartgrid.cpp).
    void applyChartLayout(bool rebuild);
    void rebuildCharts();
    void relayoutCharts();
    void pushTracesToPanes();
    void updatePlots();
    void pushOverlaySweeps();
    void applyTimeDomainSettings();
    void applyFastPaint();
    void toggleChartFullscreen(ChartPane *pane);
    void leaveChartFullscreen();
    void onPaneMaximizeToggled(int slot);
    void onLayoutChosen(int index);
    void onTimeDomainYAxisChanged(int index);
    void onPaneActiveTrace(int traceNumber);
    void onPaneDisplayPanelRequested();
    QList<TraceSettings> tracesForSlot(int slot) const;

    // The sweep as displayed (workflow/correctedsweep.cpp).
    QList<SweepPoint> correctedSweep(const QList<SweepPoint> &points, bool withPortCorrection) const;

    // Device and connection.
    DeviceService *deviceService = nullptr;
    bool connected = false;
    bool connecting = false;
    bool openCancelled = false;
    bool reconnecting = false;
    qint64 connectionEpoch = 0;
    QString lostPort;
    bool reconnectArmed = false;
    bool continuousBeforeLoss = false;
    bool continuousArmed = false;
    QString deviceSerial;
    int activeProfile = 1;

    // Sweeps.
    bool sweepInFlight = false;
    qulonglong expectedSweepId = 0;
    qulonglong lastFinishedSweepId = 0;
    bool continuousMode = false;
    QList<SweepPoint> lastRawSweep;
    QList<SweepPoint> lastCompleteSweep;
    bool lastSweepTwoPort = false;
    QStringList sweepInfoLines;
    qint64 sweepSerial = 0;
    qint64 paintedSerial = 0;
    qint64 readoutSerial = 0;
    qint64 lastRepaintMs = 0;
    qint64 lastReadoutMs = 0;
    qint64 lastContinuousLogMs = 0;
    bool stimulusUpdating = false;
    double lastSpanMHz = 890.0;
    QTimer *sweepTimer = nullptr;
    QTimer *stallWatchdog = nullptr;
    qint64 lastHeartbeatMs = 0;

    // Charts and display.
    QGridLayout *chartGrid = nullptr;
    int chartLayout = 1;
    std::array<int, 4> chartSlotKinds{{1, 2, 0, 0}};
    int maximizedSlot = -1;
    bool chartsRebuilding = false;
    int smithReadoutMode = 0;
    bool smithAdmittance = false;
    int readoutExpansion = 0;
    QList<ChartPane *> chartPanes;
    ChartPane *fullscreenPane = nullptr;
    QShortcut *fullscreenShortcut = nullptr;
    // Draws the sweep a continuous run's repaint throttle held back, once the
    // throttle window has passed.
    QTimer *repaintCatchUpTimer = nullptr;
    QList<TraceSettings> traces;
    int activeTrace = 0;
    QList<QList<SweepPoint>> memories;
    QList<QList<SweepPoint>> referenceSweeps;
    QList<QColor> referenceColours;
    QStringList referenceNames;
    QList<int> referenceChoices;

    // Calibration as the displayed sweep sees it.
    PortCorrection portCorrection;
    bool calApplied = false;
    bool showCalibrated = true;
    bool useDeviceCalibration = false;

    // Display page controls (null until that page is built).
    QComboBox *layoutCombo = nullptr;
    QLabel *chartSummaryLabel = nullptr;
    QCheckBox *logFreqCheck = nullptr;
    QCheckBox *timeDomainCheck = nullptr;
    QComboBox *tdModeCombo = nullptr;
    QComboBox *tdWindowCombo = nullptr;
    QComboBox *tdXAxisCombo = nullptr;
    QComboBox *tdYAxisCombo = nullptr;
    QDoubleSpinBox *tdMaxDistanceSpin = nullptr;
    QDoubleSpinBox *tdVelocityFactorSpin = nullptr;

    // Device page controls (null until that page is built).
    QLabel *statusLabel = nullptr;
    QPushButton *connectButton = nullptr;
    QComboBox *simDutCombo = nullptr;
    QComboBox *portCombo = nullptr;

    // Stimulus page.
    QDoubleSpinBox *startSpin = nullptr;
    QDoubleSpinBox *stopSpin = nullptr;
    QDoubleSpinBox *centerSpin = nullptr;
    QDoubleSpinBox *spanSpin = nullptr;
    QLabel *stimulusHintLabel = nullptr;
    QComboBox *pointsPresetCombo = nullptr;
    QSpinBox *pointsSpin = nullptr;
    QComboBox *sweepModeCombo = nullptr;
    QComboBox *averagingCombo = nullptr;
    QLabel *cwLabel = nullptr;
    QDoubleSpinBox *cwSpin = nullptr;
    QLabel *logSweepNoteLabel = nullptr;
    QPushButton *sweepButton = nullptr;
    QPushButton *continuousButton = nullptr;
    QList<BandPreset> bandPresets;

    // Session and language.
    QString uiLanguage = QStringLiteral("auto");
    int sessionLayout2 = 0;
    int sessionLayout3 = 0;
    bool sessionSaveEnabled = false;
    QByteArray savedSessionBytes;
    // The close saved the session with the panels as the user left them; the
    // later saves (quit, debounce, autosave) must not overwrite it.
    bool sessionSavedAtClose = false;

    // Timers.
    QTimer *autosaveTimer = nullptr;
    QTimer *saveDebounceTimer = nullptr;
    QTimer *toastTimer = nullptr;

    // Central area and read-out panels.
    QWidget *chartColumn = nullptr;
    QVBoxLayout *chartColumnLayout = nullptr;
    QWidget *chartArea = nullptr;
    QSplitter *chartSplit = nullptr;
    QSplitter *readoutSplit = nullptr;
    PanelHost *markersPanel = nullptr;
    PanelHost *analysisPanel = nullptr;
    PanelHost *logPanel = nullptr;
    QTableWidget *markerTable = nullptr;
    QPlainTextEdit *measureView = nullptr;
    QPlainTextEdit *logView = nullptr;
    QLabel *savedToast = nullptr;
    WindowFrameOverlay *frameOverlay = nullptr;

    // Header bar and menus.
    QToolBar *headerBar = nullptr;
    QToolButton *logoButton = nullptr;
    QLabel *headerStateLabel = nullptr;
    QPushButton *headerConnectButton = nullptr;
    QPushButton *headerSimulatorButton = nullptr;
    QPushButton *headerSweepButton = nullptr;
    QPushButton *headerRunButton = nullptr;
    QLabel *headerInfoLabel = nullptr;
    QPushButton *calBadge = nullptr;
    QComboBox *themeCombo = nullptr;
    QComboBox *languageCombo = nullptr;
    QToolButton *headerMenuButton = nullptr;
    QToolButton *minimiseButton = nullptr;
    QToolButton *maximiseButton = nullptr;
    QToolButton *closeButton = nullptr;
    QSizeGrip *sizeGrip = nullptr;
    QAction *logoAction = nullptr;
    QAction *stateAction = nullptr;
    QAction *connectAction = nullptr;
    QAction *simulatorAction = nullptr;
    QAction *sweepAction = nullptr;
    QAction *runAction = nullptr;
    QAction *infoAction = nullptr;
    QAction *badgeAction = nullptr;
    QAction *themeAction = nullptr;
    QAction *languageAction = nullptr;
    QAction *menuAction = nullptr;
    QList<QPair<QWidget *, QAction *>> headerFitOrder;
    bool headerFitPending = false;
    bool headerFitting = false;
    QMenu *headerMenu = nullptr;
    QAction *firmwareAction = nullptr;
    QAction *logFreqAction = nullptr;
    QAction *showLogAction = nullptr;
    bool headerDragging = false;
    bool headerSystemMoveTried = false;
    QPoint headerDragOffset;

    // Window geometry.
    QRect normalWindowRect;
    bool normalRectPending = false;
    bool maximizeOnShow = false;
    bool inMinimumSizeUpdate = false;
    FrameResizer *frameResizer = nullptr;

    // Side panel.
    QWidget *sidePanelRail = nullptr;
    QList<QPair<TabButton *, QDialog *>> panelPages;
    TabButton *calibrateRailButton = nullptr;
};
