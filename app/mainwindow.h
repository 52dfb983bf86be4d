// The program's single frameless top-level window and the owner of its state:
// the device service, the sweep and session state, the header bar, the
// side-panel rail and pages, the read-out panels and the timers. Construction
// lives in app/, behaviour in workflow/ by area. GUI thread.
#pragma once

#include "app/ui/theme.h"
#include "core/logsink.h"
#include "core/sweeppoint.h"

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <array>

class DeviceService;
class FrameResizer;
class PanelHost;
class QAction;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSettings;
class QSizeGrip;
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
    qint64 lastRepaintMs = 0;
    qint64 lastReadoutMs = 0;
    qint64 lastContinuousLogMs = 0;
    bool stimulusUpdating = false;
    double lastSpanMHz = 890.0;

    // Charts and display.
    QGridLayout *chartGrid = nullptr;
    int chartLayout = 1;
    std::array<int, 4> chartSlotKinds{{1, 2, 0, 0}};
    int maximizedSlot = -1;
    bool chartsRebuilding = false;
    int smithReadoutMode = 0;
    bool smithAdmittance = false;
    int readoutExpansion = 0;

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
