// An STM32 system bootloader in DFU mode, as the fake USB backend's device
// model: descriptors with the DfuSe memory-layout string, flash as pages that
// must be erased before they are programmed, the DFU 1.1 state machine with
// busy polls and poll time-outs, the DfuSe set-address and page-erase
// commands, uploads, the leave sequence, and injectable faults. Every request
// is logged and charged to an injected clock. Thread-safe.
#pragma once

#include "firmware/flashlayout.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fakeusbdevicemodel.h"

#include <QMutex>

class SimulatedDfuSeDevice : public FakeUsbDeviceModel {
public:
    enum State {
        AppIdle = 0,
        Idle = 2,
        DnloadSync = 3,
        DnBusy = 4,
        DnloadIdle = 5,
        ManifestSync = 6,
        Manifest = 7,
        ManifestWaitReset = 8,
        UploadIdle = 9,
        Error = 10,
    };
    enum Status { Ok = 0, ErrTarget = 1, ErrProg = 6, ErrAddress = 8, ErrStalledPacket = 15 };

    // Failures to inject; each hits `count` matching requests after `after`
    // of them have passed.
    enum class Fault {
        StallStatus,   // GETSTATUS stalls
        ShortStatus,   // GETSTATUS answers 3 bytes
        StatusTimeout, // GETSTATUS times out
        WrongState,    // GETSTATUS reports dfuUPLOAD-IDLE
        FailDownload,  // DNLOAD times out
        FailUpload,    // UPLOAD times out
        ShortUpload,   // UPLOAD answers one byte short
        BusyForever,   // DNBUSY however often it is polled
        IgnoreAbort,   // ABORT is accepted but changes nothing
        CorruptFlash,  // a programmed block lands with its first byte inverted
    };

    // What the device does after the zero-length DNLOAD.
    enum class Leave {
        DetachAtOnce,       // drops off the bus before the next status
        ManifestThenDetach, // reports dfuMANIFEST, leaves the list a little later
        StayInDfu,          // reports dfuMANIFEST and comes back in DFU mode
        ErrorState,         // reports dfuERROR, errTARGET
        Hang,               // reports dfuDNBUSY forever
    };

    struct Request {
        quint8 requestType = 0;
        quint8 request = 0; // DFU request; 6 with type 0x80 is GET_DESCRIPTOR
        quint16 value = 0;
        quint16 length = 0;
        QByteArray data;
        quint32 result = 0;
    };

    static constexpr quint32 Base = 0x08000000;
    static constexpr int BlockSize = 2048;

    explicit SimulatedDfuSeDevice(FakeClock *clock);

    // Set-up, before the device is used.
    void setFlash(quint32 base, const QList<FlashSectorGroup> &groups); // fills with old firmware
    void setLayoutText(const QString &text);                            // empty: interface 0 has no string
    void setIds(quint16 vendor, quint16 product);
    void setBusyPolls(int polls);  // DNBUSY answers per command or block
    void setPollTimeoutMs(int ms); // bwPollTimeout of every status
    void setLeave(Leave leave, int detachDelayMs = 250);
    void setRequestCostMs(int ms); // clock time per request
    void injectFault(Fault fault, int count = 1, int after = 0);

    // Observation.
    QList<Request> requests() const;
    void clearRequests();
    QList<quint32> erasedPages() const;  // page-erase commands, in order
    QList<quint32> setAddresses() const; // set-address commands, in order
    QList<quint16> dataBlocks() const;   // block numbers of data downloads
    int requestCount(quint8 request) const;
    QByteArray flash() const;
    int state() const;
    bool hasLeft() const;

    QByteArray descriptor(quint8 type, quint8 index, quint16 language) override;
    quint32 control(const UsbSetupPacket &setup, const QByteArray &out, QByteArray *in) override;
    bool listed() const override;
    bool answering() const override;

private:
    struct InjectedFault {
        Fault fault;
        int after;
        int count;
    };

    bool takeFault(Fault fault);
    bool hasFault(Fault fault) const;
    quint32 stall();
    QByteArray statusReply();
    void completeDownload();
    void runCommand(const QByteArray &data);
    void program(quint16 block, const QByteArray &data);
    bool inFlash(quint64 address, quint64 length = 1) const;
    quint32 pageOf(quint32 address, quint32 *size) const;
    QByteArray configurationDescriptor() const;
    static QByteArray stringDescriptor(const QString &text);

    mutable QMutex mutex;
    FakeClock *clock;
    quint32 base = Base;
    QList<FlashSectorGroup> groups;
    QByteArray memory;
    QString layoutText;
    quint16 vendor = 0x0483;
    quint16 product = 0xDF11;
    int busyPolls = 1;
    int pollTimeoutMs = 0;
    Leave leaveBehaviour = Leave::ManifestThenDetach;
    int detachDelayMs = 250;
    int requestCostMs = 1;
    QList<InjectedFault> faults;

    int dfuState = Idle;
    int dfuStatus = Ok;
    int busyLeft = 0;
    quint16 pendingBlock = 0;
    QByteArray pendingData;
    bool pendingLeave = false;
    quint32 pointer = Base;
    bool gone = false;      // stopped answering
    qint64 unlistAtMs = -1; // leaves the device list at this time
    QList<Request> log;
};
