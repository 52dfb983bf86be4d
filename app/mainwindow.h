// The program's single frameless top-level window. It builds the device
// service, the window's models, the side-panel pages (WindowPages), the
// chart grid, the header bar, the read-out panels and the firmware windows
// and connects them; it owns the window chrome, its geometry, the menus and
// the session that remembers them, and forwards the rest. Behaviour lives in
// the models (workflow/) and the pages (app/pages/). GUI thread.
#pragma once

#include "app/qtuserprompts.h"
#include "devices/deviceservice.h"

#include <QMainWindow>
#include <QRect>
#include <memory>

class ChartGrid;
class FirmwareWindows;
class FrameResizer;
class HeaderBar;
class MonotonicClock;
class QAction;
class QSizeGrip;
class QSplitter;
class ReadoutPanels;
class SavedNotice;
class SidePanel;
class WindowFrameOverlay;
class WindowModels;
class WindowPages;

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
    // The side-panel pages.
    WindowPages &pages() const { return *m_pages; }
    // The "Saved to" notice; null until the first file is saved.
    SavedNotice *savedToast() const { return m_savedToast; }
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

public slots:
    // Called by name at start-up.
    void connectSimulator();
    void sweepOnce();
    void armContinuous();
    void autoConnect();

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildMenuBar();
    void buildCentralArea();
    void connectModels();
    void connectMeasuring();
    // The language and theme choices, the notice and the about box.
    void connectChoices();
    void updateFrameOverlay();
    void updateMinimumSize();
    void scheduleRememberNormalGeometry();
    void rememberNormalGeometry();
    void restoreWindowGeometry();
    void restoreSession();
    QRect sessionWindowRect() const;
    // After "Reset all settings": panels docked, the Log hidden, no chart maximised.
    void afterSettingsReset();
    // The whole window in the language now in force.
    void showLanguage();
    // The theme now in force on every window, chart and panel.
    void showTheme(const QString &key);
    // Both language combos and the theme combo select the choice in force,
    // without a change signal.
    void syncUiChoiceCombos();

    // The models' file choices and questions, as dialogs over this window.
    QtUserPrompts m_prompts{this};
    // The only path to the device; its worker thread starts with it. The
    // models die before the widgets (members before the base), so no widget
    // may reach a model from its destructor.
    std::unique_ptr<DeviceService> m_service;
    std::unique_ptr<WindowModels> m_models;

    HeaderBar *m_headerBar = nullptr;
    SidePanel *m_sidePanel = nullptr;
    WindowPages *m_pages = nullptr;
    ChartGrid *m_chartGrid = nullptr;
    ReadoutPanels *m_readoutPanels = nullptr;
    QSplitter *m_chartSplit = nullptr;
    QAction *m_logFreqAction = nullptr;
    QAction *m_showLogAction = nullptr;
    QAction *m_dfuFirmwareAction = nullptr;
    FirmwareWindows *m_firmware = nullptr;
    WindowFrameOverlay *m_frameOverlay = nullptr;
    FrameResizer *m_frameResizer = nullptr;
    QSizeGrip *m_sizeGrip = nullptr;
    SavedNotice *m_savedToast = nullptr;

    bool m_headerFitPending = false;
    QRect m_normalWindowRect;
    bool m_normalRectPending = false;
    bool m_maximizeOnShow = false;
    bool m_inMinimumSizeUpdate = false;
};
