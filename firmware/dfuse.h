// The DfuSe engine: erases, programs, reads back and restarts the flash of a
// device in the STM32 bootloader's DFU mode over a borrowed transport. Every
// operation blocks; it runs on the firmware updater's thread.
#pragma once

#include "core/monotonicclock.h"
#include "firmware/dfutransport.h"
#include "firmware/firmwareimage.h"
#include "firmware/flashlayout.h"

#include <functional>

struct DfuStatus {
    int status = 0;        // bStatus
    int state = 0;         // bState
    int pollTimeoutMs = 0; // bwPollTimeout
};

// The text of a DFU bStatus code.
QString dfuStatusText(int status);

class DfuSe {
public:
    using Progress = std::function<void(int percent, const QString &step)>;

    static constexpr int TransferSize = 2048;
    static constexpr qint64 PollLimitMs = 10000;
    static constexpr int StallRetries = 3;

    // Reads the device's flash layout; `clock` null uses the system clock.
    DfuSe(DfuTransport *transport, Progress progress, MonotonicClock *clock = nullptr);

    bool write(const FirmwareImage &image, bool verify, bool leave);
    bool readFlash(QByteArray *out);
    bool leave(quint32 address);
    bool upload(quint32 address, int length, QByteArray *out);

    DfuTransport *transport;
    Progress progress;
    FlashLayout layout;
    QString error;
    bool deviceGone = false;

private:
    bool download(quint16 block, const QByteArray &data);
    bool getStatus(DfuStatus *status);
    bool waitIdle();
    bool setAddress(quint32 address);
    bool setError(const QString &text);
    // A failed status read that may be retried: only stalls, a few per call.
    bool retryStall(int *stalls) const;
    void report(int percent, const QString &step) const;

    MonotonicClock *clock;
};
