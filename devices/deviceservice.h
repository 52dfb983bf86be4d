// The only path from the user interface to an analyser. The service object
// lives on its own worker thread "vna-device", owns the open VnaDevice and runs
// every device call there; the GUI thread makes queued requests (answered by
// signals), blocking calls, and reads cached state without waiting.
#pragma once

#include "core/sweeppoint.h"
#include "core/sweeprequest.h"
#include "devices/devicerecords.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class DeviceFamily;
class UsbBackend;
class QThread;
class VnaDevice;

// What the service is built with. The default probe and families are those of
// devices/probe.h; tests hand in their own.
struct DeviceServiceSetup {
    using Probe = std::function<std::unique_ptr<VnaDevice>(const QString &port, QString *error)>;

    Probe probe;                                   // empty: probeVnaDevice over `usb`
    QList<std::shared_ptr<DeviceFamily>> families; // used as given
    UsbBackend *usb = nullptr;                     // not owned; null: the system's
    int workerStopMs = 8000;                       // shutdown: wait for the worker to end
    int terminateWaitMs = 1000;                    // shutdown: wait after terminating it

    static DeviceServiceSetup standard();
};

class DeviceService : public QObject {
    Q_OBJECT

public:
    // No Qt parent: the service moves itself to its worker, so its owner holds
    // it in a std::unique_ptr (or on the stack). Deleting it shuts it down.
    DeviceService();
    explicit DeviceService(DeviceServiceSetup setup);
    ~DeviceService() override;

    // Partial results come at most this often.
    static constexpr int PartialIntervalMs = 120;
    // Blocking waits longer than this are reported when PELORIX_LOG_TIMING is set.
    static constexpr int BlockingWaitReportMs = 100;

    // Queued requests (GUI thread); ignored after shutdown.
    void openDevice(const QStringList &candidates);
    void connectSimulator(int dut, bool twoPort);
    void disconnectDevice();
    void resumeDeviceSweep();
    void requestScreenshot();
    // Makes id current at once (superseding any earlier request); 0 after shutdown.
    qulonglong requestSweep(const SweepRequest &request, qulonglong id);
    void requestFlash(const QByteArray &image);

    // Blocking calls (any thread; run directly on the worker).
    QList<SweepPoint> sweep(const SweepRequest &request, QString *error);
    double batteryVoltage();
    void setIfAverage(int count);
    void setIfBandwidth(int hz);
    bool syncDeviceClock(qint64 secsSinceEpoch, QString *error);
    void setSimulatorDut(int dut);
    void setSimulatorReplay(const QList<SweepPoint> &points, bool twoPort);
    // Sends the fields the open device's family takes (its capabilities
    // tell which); the others are not sent.
    void applySettings(const DeviceSettingsRequest &request);
    // Returns once every request made before it has run on the worker and
    // emitted its signals; does nothing else (at once on the worker itself).
    void waitForRequests();
    void shutdown();

    // Cached state, read without waiting for the worker.
    qulonglong nextSweepId();
    DeviceInfo deviceInfo() const;
    // What the open device offers; an empty record without one.
    DeviceCapabilities capabilities() const;
    QString serialNumber() const;
    QList<int> ifBandwidthOptions() const;
    TransportStats transportStats() const;
    bool isInUpdateMode() const;
    int ifBandwidth() const { return m_ifBandwidthHz.load(); }
    bool isConnected() const { return m_connected.load(); }
    bool isSimulated() const { return m_simulated.load(); }
    // Where the USB analysers and DFU devices are listed; never null.
    UsbBackend *usbBackend() const;
    bool isTwoPort() const { return m_twoPort.load(); }
    bool simulatorTwoPort() const { return m_simulatorTwoPort.load(); }
    bool isFlashing() const { return m_flashing.load(); }
    bool canUseDeviceCalibration() const { return m_canUseDeviceCalibration.load(); }
    DeviceKind deviceKind() const { return m_kind.load(); }
    // The source power a device with a level in dBm applied (-10 until one
    // reported it) and the temperature it reports (-1000 until it did).
    double sourcePowerDbm() const { return m_sourcePowerDbm.load(); }
    double deviceTemperature() const { return m_deviceTemperature.load(); }
    // The simulator's model; -1 when the device is not a simulator.
    int simulatorDut() const { return m_simulatorDut.load(); }
    void setUseDeviceCalibration(bool on) { m_useDeviceCalibration.exchange(on); }
    // (device protocol, host protocol) for a connected device that negotiates
    // a protocol and speaks another one than this program.
    std::optional<std::pair<quint16, quint16>> protocolMismatch() const;

signals:
    void sweepFinished(qulonglong id, QList<SweepPoint> points, QString error);
    void sweepPartial(qulonglong id, QList<SweepPoint> points);
    void deviceLost(QString reason, QString port, bool simulated);
    void deviceRestarting(QString port);
    void flashProgress(int percent);
    void flashFinished(bool ok, QString error);
    void closed();
    void opened(bool ok, QString port, QString error);
    void screenshotReady(Screenshot shot, QString error);

private:
    // Requests wait in the service's own queue, in order; each posted event
    // runs the oldest one on the worker.
    void post(std::function<void()> body);
    void runQueued();
    template <typename Body>
    void runBlocking(Body &&body);
    template <typename Body>
    void runOnDevice(Body &&body);
    template <typename Body>
    void runPaused(Body &&body);
    bool onWorker() const;

    // Worker bodies.
    void openImpl(const QStringList &candidates);
    void simulatorImpl(int dut, bool twoPort);
    void closeImpl();
    void releaseImpl();
    void screenshotImpl();
    void flashImpl(const QByteArray &image);
    void destroyDevice();
    void adoptDevice(std::unique_ptr<VnaDevice> device);
    void cacheIdentity();
    void refreshDeviceState();
    void cacheIfBandwidth(VnaDevice &device);
    bool checkDeviceLost(bool stoppedAnswering, bool restarting);
    // A device whose link is gone (closed or vanished) is declared lost;
    // true when it was.
    bool reportLostLink();
    static QString lostLinkReason();
    void applyDeviceCalibration(bool raw);
    bool checkSweepRange(double startHz, double stopHz, int points, QString *error);

    // Sweep orchestration (deviceservicesweep.cpp).
    QList<SweepPoint> sweepImpl(const SweepRequest &request, QString *error, qulonglong id);
    // The steps of sweepImpl; *error is never null there. A step that fails
    // says in *answered whether the device answered all the same.
    struct SweepProgress;
    struct SweepSpan;
    bool sweepRefused(QString *error);
    void installPartialCallbacks(VnaDevice &dev, SweepProgress &progress, int n, qulonglong id);
    bool sweepPass(VnaDevice &dev, const SweepRequest &request, const SweepSpan &span, qulonglong id,
                   SweepProgress &progress, QList<SweepPoint> *points, QString *error, bool *answered);
    bool sweepLogSegments(VnaDevice &dev, const SweepSpan &span, qulonglong id, SweepProgress &progress,
                          QList<SweepPoint> *points, QString *error, bool *answered);
    QList<SweepPoint> finishSweepResult(const QList<SweepPoint> &points, bool deviceAnswered, qulonglong id);
    bool sweepCancelled(qulonglong id) const;

    std::atomic<qulonglong> m_sweepIdCounter{0};
    std::atomic<qulonglong> m_currentSweepId{0};
    // Owned here; left running (released) only when it could not be stopped.
    std::unique_ptr<QThread> m_thread;
    QThread *m_ownerThread = nullptr;    // not owned
    std::unique_ptr<VnaDevice> m_device; // worker only
    std::atomic<bool> m_simulated{false};
    std::atomic<bool> m_twoPort{false};
    std::atomic<bool> m_simulatorTwoPort{false};
    std::atomic<DeviceKind> m_kind{DeviceKind::None};
    std::atomic<double> m_sourcePowerDbm{-10.0};
    std::atomic<double> m_deviceTemperature{-1000.0};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_shutDown{false};
    std::atomic<bool> m_shutDownOnWorker{false};
    std::atomic<bool> m_flashing{false};
    std::atomic<bool> m_canUseDeviceCalibration{false};
    std::atomic<bool> m_useDeviceCalibration{false};
    std::atomic<bool> m_appliedDeviceCalibration{false};
    std::atomic<bool> m_deviceCalibrationSent{false};
    std::atomic<int> m_ifBandwidthHz{0};
    // Read from the driver on the worker so that the GUI never touches it.
    std::atomic<int> m_simulatorDut{-1};
    std::atomic<int> m_deviceProtocol{-1};
    QList<int> m_ifBandwidths; // under m_mutex
    DeviceInfo m_info;         // under m_mutex
    DeviceCapabilities m_capabilities; // worker only: the adopted device's
    QString m_serial;          // under m_mutex
    QString m_port;            // worker only
    TransportStats m_stats;    // under m_mutex
    mutable std::mutex m_mutex;
    int m_emptyResults = 0; // worker only
    DeviceServiceSetup m_setup;
    std::mutex m_queueMutex;
    std::deque<std::function<void()>> m_queue; // under m_queueMutex
};
