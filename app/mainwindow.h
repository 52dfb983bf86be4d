// The program's single frameless top-level window. It builds the device
// service, the window's models, the side-panel pages, the chart grid, the
// header bar and the read-out panels and connects them; it owns the window
// chrome, its geometry and the session that remembers them. Behaviour lives
// in the models (workflow/) and the pages (app/pages/). GUI thread.
#pragma once

#include "app/qtuserprompts.h"
#include "devices/deviceservice.h"
#include "ui/theme.h"

#include <QMainWindow>
#include <QRect>
#include <memory>

class CalibratePage;
class ChartGrid;
class DevicePage;
class FilesPage;
class FirmwareDialog;
class DisplayPage;
class FrameResizer;
class HeaderBar;
class MarkersPage;
class MeasurePage;
class MonotonicClock;
class PanelHost;
class QtUserPrompts;
class QAction;
class QComboBox;
class QLabel;
class QSettings;
class QSizeGrip;
class QSplitter;
class QTimer;
class QtUserPrompts;
class ReadoutPanels;
class SerialFlashDialog;
class SidePanel;
class StimulusPage;
class WindowFrameOverlay;
class WindowModels;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Tests hand in scripted devices and their own clock.
    explicit MainWindow(DeviceServiceSetup setup = DeviceServiceSetup::standard(), MonotonicClock *clock = nullptr,
                        QWidget *parent = nullptr);
    ~MainWindow() override;

    WindowModels &models() const { return *m_models; }
    DeviceService *deviceService() const { return m_service.get(); }
    HeaderBar *headerBar() const { return m_headerBar; }
    ChartGrid *chartGrid() const { return m_chartGrid; }
    ReadoutPanels *readoutPanels() const { return m_readoutPanels; }
    SidePanel *sidePanel() const { return m_sidePanel; }
    // The side-panel pages, each built on its first call unless it was
    // opened before.
    StimulusPage *stimulusPage();
    DevicePage *devicePage();
    CalibratePage *calibratePage();
    DisplayPage *displayPage();
    FilesPage *filesPage();
    // The "Saved to" notice; null until the first file is saved.
    QLabel *savedToast() const { return m_savedToast; }
    const QTimer *toastTimer() const { return m_toastTimer; }
    MarkersPage *markersPage();
    MeasurePage *measurePage();
    WindowFrameOverlay *frameOverlay() const { return m_frameOverlay; }
    QAction *showLogAction() const { return m_showLogAction; }
    const QRect &normalWindowRect() const { return m_normalWindowRect; }
    bool maximizeOnShow() const { return m_maximizeOnShow; }

    // Window chrome.
    void toggleMaximized();
    void fitHeaderBar();
    void scheduleHeaderFit();
    void fitRailWidth();

    // Session.
    void saveSession();
    QByteArray serializeSession() const;

    // Language and theme: both language combos and the theme combo select
    // the choice in force, without a change signal.
    void syncUiChoiceCombos();
    // The notice "Saved to <path>" at the bottom right for 3.5 s, also logged.
    void showSavedToast(const QString &path);
    // The notice at the window's bottom right corner, wherever the window is.
    void placeSavedToast();

public slots:
    // Called by name at start-up.
    void connectSimulator();
    void sweepOnce();
    void armContinuous();
    void autoConnect();

    // Carry a new language or theme through every window, chart and panel.
    void setUiLanguage(const QString &code);
    void setUiThemeChoice(Theme theme);
    void showAbout();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildMenuBar();
    void buildCentralArea();
    // Makes the side-panel page `id` in its host and binds it to the window.
    QWidget *buildPage(int id, QWidget *host);
    void connectModels();
    void connectDevicePage();
    // The two firmware windows, made on first use and kept.
    void openFirmwareDialog();
    void openSerialFlashDialog();
    void onSerialFlashClicked();
    void showDeviceInfoTexts();
    void showDeviceControls();
    void connectMeasuring();
    void updateFrameOverlay();
    void updateMinimumSize();
    void scheduleRememberNormalGeometry();
    void rememberNormalGeometry();
    void restoreWindowGeometry();
    void restoreSession();
    void restoreFloatingPanel(QSettings &settings, const QString &name, PanelHost *panel, bool *floated = nullptr);
    void saveFloatingPanel(QSettings &settings, const QString &name, PanelHost *panel) const;
    void appendSessionLog(const QString &text) const;
    QRect sessionWindowRect() const;
    // The compact JSON of the profile the window shows.
    QByteArray profileText() const;
    // A profile's language is in force: texts and combos follow it.
    void showProfileLanguage();
    // After "Reset all settings": panels docked, the Log hidden, no chart maximised.
    void afterSettingsReset();
    void onAboutToQuit();
    void onAutosaveTick();
    // Runs the electronic calibration dialog and hands its result over.
    void openEcal();
    void connectChoicesAndFiles();
    // The Files page's language choice and file and settings buttons.
    void connectFilesPage();
    // The language the window's texts were last translated into.
    int m_shownLanguageId = -1;
    void retranslateWindow();
    // The whole window in the language now in force.
    void showLanguage();
    QList<QComboBox *> languageCombos() const;

    // The models' file choices and questions, as dialogs over this window.
    QtUserPrompts m_prompts{this};
    // The only path to the device; its worker thread starts with it. The
    // models die before the widgets (members before the base), so no widget
    // may reach a model from its destructor.
    std::unique_ptr<DeviceService> m_service;
    std::unique_ptr<WindowModels> m_models;

    HeaderBar *m_headerBar = nullptr;
    SidePanel *m_sidePanel = nullptr;
    StimulusPage *m_stimulusPage = nullptr;
    DevicePage *m_devicePage = nullptr;
    CalibratePage *m_calibratePage = nullptr;
    DisplayPage *m_displayPage = nullptr;
    FilesPage *m_filesPage = nullptr;
    MarkersPage *m_markersPage = nullptr;
    MeasurePage *m_measurePage = nullptr;
    ChartGrid *m_chartGrid = nullptr;
    ReadoutPanels *m_readoutPanels = nullptr;
    QWidget *m_chartColumn = nullptr;
    QSplitter *m_chartSplit = nullptr;
    QAction *m_logFreqAction = nullptr;
    QAction *m_showLogAction = nullptr;
    QAction *m_connectAction = nullptr;
    QAction *m_dfuFirmwareAction = nullptr;
    FirmwareDialog *m_firmwareDialog = nullptr;
    SerialFlashDialog *m_serialFlashDialog = nullptr;
    WindowFrameOverlay *m_frameOverlay = nullptr;
    FrameResizer *m_frameResizer = nullptr;
    QSizeGrip *m_sizeGrip = nullptr;
    QLabel *m_savedToast = nullptr;
    QTimer *m_toastTimer = nullptr;
    // The last status line; null while none was said.
    QString m_deviceStatusText;

    bool m_headerFitPending = false;
    QRect m_normalWindowRect;
    bool m_normalRectPending = false;
    bool m_maximizeOnShow = false;
    bool m_inMinimumSizeUpdate = false;
};
