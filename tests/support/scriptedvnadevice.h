// A VnaDevice driven by a script, for device-service tests: sweeps a linear
// grid, can stream it in chunks through the partial callbacks, honours (or
// ignores) the cancel check, and fails in the ways real drivers do. The script
// is shared by the test thread and the worker that runs the driver, so its
// settings and counters are atomics or under its mutex.
#pragma once

#include "devices/vnadevice.h"

#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>

struct DeviceScript {
    enum Failure : int {
        NoFailure,
        ErrorNoData,   // message, no points (a time-out)
        ErrorWithData, // message and a full list
        ShortResult,   // one point too few, no message
        NoPoints,      // empty list, no message
        Unplugged,     // message, and isLost() turns true
        BadGrid,       // a repeated frequency
        Block,         // waits for cancel (or for unblock when cancel is ignored)
    };
    struct Call {
        double startHz;
        double stopHz;
        int points;
    };

    // Settings.
    std::atomic<int> maxPoints{1001};
    std::atomic<int> chunkPoints{0}; // 0: the whole sweep at once
    std::atomic<int> chunkDelayMs{0};
    std::atomic<double> sweepMs{0.0}; // reported as each sweep's duration
    std::atomic<int> failure{NoFailure};
    std::atomic<int> failFromCall{0};     // calls before this index succeed
    std::atomic<double> gridShiftHz{0.0}; // added to the grid of every call after the first
    std::atomic<bool> ignoreCancel{false};
    std::atomic<bool> unblock{false};
    std::atomic<bool> lost{false};
    std::atomic<bool> open{false};
    std::atomic<bool> twoPort{false};
    std::atomic<double> battery{3.7};
    std::atomic<DeviceKind> kind{DeviceKind::Tamsel};

    // What the driver saw.
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> pauses{0};
    std::atomic<int> resumes{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> cancelled{0}; // sweeps that stopped on the cancel check
    std::atomic<bool> inSweep{false};
    std::atomic<int> offWorkerCalls{0}; // calls not made on the thread that opened it

    QList<Call> calls() const;
    int callCount() const;
    void recordCall(const Call &call);

private:
    mutable std::mutex m_mutex;
    QList<Call> m_calls;
};

class ScriptedVnaDevice : public VnaDevice {
public:
    explicit ScriptedVnaDevice(std::shared_ptr<DeviceScript> script);
    ~ScriptedVnaDevice() override;

    bool open(const QString &port, QString *error) override;
    void close() override;
    bool isOpen() const override;
    const DeviceInfo &info() const override;
    QList<SweepPoint> sweep(double startHz, double stopHz, int points, QString *error) override;
    bool isTwoPort() const override;
    void pauseDeviceSweep() override;
    void resumeDeviceSweep() override;
    double batteryVoltage() override;
    bool screenshot(Screenshot *out, QString *error) override;
    bool setClock(qint64 secsSinceEpoch, QString *error) override;
    QString serialNumber() const override;
    bool isLost() override;

    // The S11 every point of sweep call number `call` carries (0-based).
    static std::complex<double> s11ForCall(int call) { return {double(call + 1), 0.5}; }

private:
    void noteThread() const;

    std::shared_ptr<DeviceScript> m_script;
    DeviceInfo m_info;
    QThread *m_thread = nullptr;
};
