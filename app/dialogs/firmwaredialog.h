// The window that updates a device sitting in DFU mode: it lists the DFU
// devices, takes a firmware file, uploads it with verification, restarts the
// device, and shows progress, a status line with the elapsed time and a log.
// The work runs in a FirmwareUpdater on a worker thread that the window starts
// with its first operation and keeps until it is destroyed; hiding the window
// leaves a running operation alone. GUI thread.
#pragma once

#include "workflow/rules/dfuoperation.h"

#include <QDialog>
#include <QStringList>
#include <memory>

struct DfuDevice;
class FirmwareUpdater;
class MonotonicClock;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;
class UsbBackend;
class QtUserPrompts;
class UserPrompts;

class FirmwareDialog : public QDialog {
    Q_OBJECT

public:
    // `prompts` (not owned) answers the file choice; null uses Qt's file
    // dialog over this window. `clock` (not owned) paces the updater and
    // times the status line; null uses the system clock. `usb` (not owned)
    // lists and opens the devices; null: the system's backend.
    explicit FirmwareDialog(QWidget *parent = nullptr, UserPrompts *prompts = nullptr, MonotonicClock *clock = nullptr,
                            UsbBackend *usb = nullptr);
    // Waits for a running operation to end; requests queued behind it are dropped.
    ~FirmwareDialog() override;

    // Lists the DFU devices again, keeping the chosen one chosen.
    void refreshDevices();
    // An upload or restart is under way.
    bool busy() const { return m_operation.running; }

    QComboBox *deviceCombo() const { return m_deviceCombo; }
    QPushButton *refreshButton() const { return m_refreshButton; }
    QLineEdit *pathEdit() const { return m_pathEdit; }
    QPushButton *uploadButton() const { return m_uploadButton; }
    QPushButton *restartButton() const { return m_restartButton; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QPlainTextEdit *logView() const { return m_logView; }
    QLabel *statusLabel() const { return m_statusLabel; }

public slots:
    void browse();
    void upload();
    void restartDevice();

private slots:
    void onProgress(int percent, const QString &step);
    void onLog(const QString &line);
    void onFinished(bool ok, const QString &message);
    void updateStatus();

private:
    void startWorker();
    bool selectedDevice(DfuDevice *device) const;
    void beginOperation(const QString &step);

    std::unique_ptr<QtUserPrompts> m_ownPrompts;
    UserPrompts *m_prompts;
    MonotonicClock *m_clock;
    UsbBackend *m_usb;

    QComboBox *m_deviceCombo = nullptr;
    QPushButton *m_refreshButton = nullptr;
    QStringList m_lastDeviceIds;
    QLineEdit *m_pathEdit = nullptr;
    QPushButton *m_uploadButton = nullptr;
    QPushButton *m_restartButton = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPlainTextEdit *m_logView = nullptr;
    QLabel *m_statusLabel = nullptr;
    QThread *m_updaterThread = nullptr;
    FirmwareUpdater *m_updater = nullptr;
    QTimer *m_statusTimer = nullptr;
    DfuOperation m_operation;
};
