// The two firmware windows over the main window, the DFU update and the
// serial flash, each made on first use and kept. They open when the user
// asks and when the device connection finds a device that needs one; when
// the serial flash window may open and how is the flash rules' decision.
// GUI thread.
#pragma once

#include <QObject>

class DeviceConnection;
class DeviceService;
class FirmwareDialog;
class QWidget;
class SerialFlashDialog;
class SweepControl;

class FirmwareWindows : public QObject {
    Q_OBJECT

public:
    // None is owned; the windows are children of `window`.
    FirmwareWindows(QWidget *window, DeviceService *service, SweepControl *sweep, DeviceConnection *connection);

    void openDfu();
    // Stops the sweep, then shows the serial flash window.
    void openSerialFlash();
    // The Device page's Keldor firmware button.
    void onSerialFlashButton();

private:
    QWidget *m_window;
    DeviceService *m_service;
    SweepControl *m_sweep;
    DeviceConnection *m_connection;
    FirmwareDialog *m_dfu = nullptr;
    SerialFlashDialog *m_serialFlash = nullptr;
};
