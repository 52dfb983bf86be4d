// The electronic calibration dialog: the user picks and connects a Fennix
// module, a coefficient set and the module ports wired to the analyser, sets
// the source power of a Keldor and runs the calibration. The run sweeps
// through blocking calls into the device service on the GUI thread, showing
// each step; after every run the module's relays are released and the
// Keldor's power comes back. A successful run is kept and accepts the dialog.
// GUI thread.
#pragma once

#include "calibration/calrecords.h"
#include "calibration/fennixmodule.h"

#include <QDialog>
#include <optional>

class DeviceService;
class MonotonicClock;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class SerialPortLister;

class ECalDialog : public QDialog {
    Q_OBJECT

public:
    // The service must outlive the dialog. `ports` lists the modules (null:
    // the system's list); `clock` serves the run's and the module's waits
    // (null: the system clock).
    ECalDialog(DeviceService *service, double startHz, double stopHz, int points, QWidget *parent = nullptr,
               const SerialPortLister *ports = nullptr, MonotonicClock *clock = nullptr);
    ~ECalDialog() override;

    // The result of the last successful run.
    const CalSlot &calibration() const { return m_calibration; }
    const std::optional<TwelveTermCal> &twelveTerm() const { return m_twelveTerm; }

    bool busy() const { return m_busy; }
    bool moduleConnected() const;
    QComboBox *moduleCombo() const { return m_moduleCombo; }
    QPushButton *connectButton() const { return m_connectButton; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QComboBox *setCombo() const { return m_setCombo; }
    QComboBox *port1Combo() const { return m_port1Combo; }
    QComboBox *port2Combo() const { return m_port2Combo; }
    // Null unless a Keldor was connected when the dialog was made.
    QDoubleSpinBox *powerSpin() const { return m_powerSpin; }
    QPushButton *calibrateButton() const { return m_calibrateButton; }
    QProgressBar *progressBar() const { return m_progressBar; }

public slots:
    void refreshPorts();
    void toggleConnect();
    void refreshSets();
    void runCalibration();
    void setStep(const QString &text);

private:
    void connectModule();

    DeviceService *m_service;
    double m_startHz;
    double m_stopHz;
    int m_points;
    const SerialPortLister *m_ports;
    MonotonicClock *m_clock;
    FennixModule m_module;
    CalSlot m_calibration;
    std::optional<TwelveTermCal> m_twelveTerm;
    bool m_busy = false;

    QComboBox *m_moduleCombo = nullptr;
    QPushButton *m_connectButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    QComboBox *m_setCombo = nullptr;
    QComboBox *m_port1Combo = nullptr;
    QComboBox *m_port2Combo = nullptr;
    QDoubleSpinBox *m_powerSpin = nullptr;
    QPushButton *m_calibrateButton = nullptr;
    QProgressBar *m_progressBar = nullptr;
};
