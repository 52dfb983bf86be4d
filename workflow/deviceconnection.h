// The window's connection to an analyser through the device service: opening
// the simulator or the two-port demo, what follows every open (the family's
// profile, the status line, the first sweep or continuous sweeping when
// armed), and the limits the stimulus fields follow. GUI thread.
#pragma once

#include "workflow/stimuluslimits.h"

#include <QObject>
#include <QString>

class DeviceService;
class ProfileModel;

class DeviceConnection : public QObject {
    Q_OBJECT

public:
    DeviceConnection(DeviceService *service, ProfileModel *profiles, QObject *parent = nullptr);

    bool connected() const { return m_connected; }
    bool connecting() const { return m_connecting; }
    qint64 connectionEpoch() const { return m_connectionEpoch; }
    const QString &deviceSerial() const { return m_deviceSerial; }
    bool continuousArmed() const { return m_continuousArmed; }

    // The simulator model the Device page chose; model 0 without that page.
    void setSimulatorModel(int dut) { m_simulatorModel = dut; }
    void connectSimulator();
    void connectDemo(bool twoPort);
    // Continuous sweeping starts with the next open, or now when open.
    void armContinuous();

    // The family of the open device; the active profile without one.
    int deviceProfile() const;
    // Limits of the open device where it reports them, else the profile's.
    StimulusLimits stimulusLimits() const;
    void onDeviceOpened(bool ok, const QString &port, const QString &error);
    // The identity and limits are read again (after an open or a sweep).
    void updateDeviceInfo();

signals:
    void statusText(const QString &text);
    void connectedChanged(bool connected);
    // The device's identity or limits may have changed.
    void deviceInfoChanged();
    // The open is done and the device can sweep: once, or continuously.
    void sweepWanted(bool continuous);

private:

    DeviceService *m_service;
    ProfileModel *m_profiles;
    bool m_connected = false;
    bool m_connecting = false;
    bool m_openCancelled = false;
    bool m_reconnecting = false;
    qint64 m_connectionEpoch = 0;
    QString m_lostPort;
    bool m_reconnectArmed = false;
    bool m_continuousBeforeLoss = false;
    bool m_continuousArmed = false;
    QString m_deviceSerial;
    int m_simulatorModel = 0;
};
