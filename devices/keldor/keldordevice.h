// Driver of the two-port Keldor analyser: framed packets over two USB bulk
// pipes, a device-information handshake, sweeps started by a trigger (or
// picked up from a free-running device) and streamed as datapoints, and the
// USB firmware update. Owned by the device service, used on its worker
// thread; listKeldorUsbPorts may run on any thread.
#pragma once

#include "devices/keldor/keldorprotocol.h"
#include "devices/keldor/keldortransport.h"
#include "devices/vnadevice.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

class MonotonicClock;
class UsbBackend;

// The vendor and product ids a Keldor enumerates with, in the order tried.
extern const std::pair<quint16, quint16> KeldorVidPid[3];

// USB serial numbers of the Keldor analysers present ("" for one without);
// the port names are "usb:" followed by the serial number. Null backend: the
// system's, here and below.
QStringList listKeldorUsbPorts(UsbBackend *backend = nullptr);

// The Keldor branch of the probe: true when the port name names a Keldor
// ("usb:SERIAL", or "Keldor" for the first one found); then *device holds
// the opened driver, or null with the open's message in *error.
bool probeKeldorPort(const QString &port, std::unique_ptr<VnaDevice> *device, QString *error,
                     MonotonicClock *clock = nullptr, UsbBackend *backend = nullptr);

class KeldorDevice : public VnaDevice {
public:
    using Progress = std::function<void(double fraction)>;

    static constexpr quint8 OutPipe = 0x01;
    static constexpr quint8 InPipe = 0x81;
    static constexpr int MaxReceiveBuffer = 0x100000;
    // Waits of the handshake, sweep and streaming, in ms.
    static constexpr int InfoRequestTimeoutMs = 5000;
    static constexpr int StatusRequestTimeoutMs = 3000;
    static constexpr int CancellableSliceMs = 200;
    static constexpr int TriggerWaitMs = 1500;
    static constexpr int TriggerSliceMs = 250;
    static constexpr int PickUpWaitMs = 700;
    static constexpr int StreamSliceMs = 3000;
    static constexpr int SettleBeforeSettingsMs = 120;
    static constexpr int StreamDeadlineBaseMs = 5000;
    static constexpr int MinPointTimeMs = 50;
    static constexpr int AckSliceMs = 1000;
    static constexpr int HandshakeDrainSliceMs = 50;
    static constexpr int SettingsDrainSliceMs = 20;
    static constexpr int DrainTotalMs = 300;
    static constexpr int DeadlineWorkMs = 2500; // per point, divided by the IF bandwidth

    // The clock measures every deadline and the pause before new settings.
    explicit KeldorDevice(MonotonicClock *clock = nullptr, UsbBackend *backend = nullptr);
    ~KeldorDevice() override;

    bool open(const QString &serial, QString *error) override;
    void close() override;
    bool isOpen() const override;
    const DeviceInfo &info() const override;
    int maxPoints() const override;
    QList<SweepPoint> sweep(double startHz, double stopHz, int points, QString *error) override;
    bool supportsIfAverage() const override;
    bool isTwoPort() const override;
    QList<int> ifBandwidthOptions() const override;
    int ifBandwidth() const override;
    void setIfBandwidth(int hz) override;
    void pauseDeviceSweep() override;
    void resumeDeviceSweep() override;
    void prepareSweep() override;
    void setContinuous(bool on) override;
    bool screenshot(Screenshot *out, QString *error) override;
    bool setClock(qint64 secsSinceEpoch, QString *error) override;
    QString serialNumber() const override;
    bool isLost() override;

    void setPowerDbm(double dbm);
    double powerDbm() const { return sourcePowerDbm; }
    double temperature() const { return temperatureC; }
    int deviceProtocol() const { return deviceInfo.protocol; }
    bool isConnected() const { return connected; }
    const KeldorDeviceInfo &keldorInfo() const { return deviceInfo; }

    // Writes a .vnafw image (keldorfirmware.cpp). Once the file passed
    // validation the link is closed on return, whatever the outcome.
    bool updateFirmware(const QByteArray &image, const Progress &progress, QString *error);
    // Closes the link and forgets the device's state (`lost` stays).
    void resetTransport();

private:
    friend class KeldorUpdateGuard;

    bool sendPacket(quint8 type, const QByteArray &payload, QString *error);
    bool readPacket(KeldorPacket *out, int timeoutMs, QString *error, bool cancellable);
    // One read into the receive buffer; false with `lost` set on a failure.
    bool receiveMore(int timeoutMs, QString *error);
    bool request(quint8 type, const QByteArray &payload, quint8 expected, KeldorPacket *out, int timeoutMs,
                 QString *error);
    bool sendSweepSettings(const KeldorSweepSettings &settings, QString *error);
    bool triggerSweep(KeldorPacket *firstDatapoint, QString *error);
    // The steps of sweep (keldorsweep.cpp); *error is never null there.
    struct SweepStart;
    bool sweepAllowed(double startHz, double stopHz, QString *error) const;
    KeldorSweepSettings sweepSettingsFor(double startHz, double stopHz, int points) const;
    // A device that takes no trigger is switched to free-running here, and
    // *settings with it.
    bool startTriggeredSweep(KeldorSweepSettings *settings, SweepStart *start, QString *error);
    bool startFreeRunningSweep(const KeldorSweepSettings &settings, SweepStart *start, QString *error);
    void pickUpRunningSweep(SweepStart *start);
    // After a read that brought nothing: true with *error set when the sweep
    // ends there.
    bool streamReadFailed(bool ackSeen, const QString &readError, QString *error);
    QList<SweepPoint> streamSweep(int n, bool startedTriggered, SweepStart *start, QString *error);
    bool handshake(QString *error);
    void parseStatus(const QByteArray &payload);
    bool sendAndWaitAck(quint8 type, const QByteArray &payload, int timeoutMs, const QString &stepName, QString *error);
    void closeLink();
    void fillInfo();
    qint64 now() const;

    MonotonicClock *clock;
    WinUsbDevice link;
    QByteArray rxBuffer;
    QString serial;
    KeldorDeviceInfo deviceInfo;
    DeviceInfo deviceRecord;
    bool connected = false;
    bool lost = false;
    bool idle = true;
    KeldorSweepSettings lastSettings;
    bool lastSettingsValid = false;
    bool continuous = false;
    bool triggerMode = true;
    int ifBandwidthHz = 1000;
    double sourcePowerDbm = -10.0;
    double temperatureC = -1000.0;
};
