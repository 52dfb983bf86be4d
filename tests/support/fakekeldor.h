// A Keldor analyser behind the fake USB backend, built on the real packet
// codec: it answers the handshake, takes sweep settings, answers triggers,
// streams datapoints from a two-port model and takes firmware pages, with
// its failure modes as an enum. Its silent reads advance the fake clock by
// their time-out, so the driver's deadlines pass without real waiting.
// Called under the backend's lock from the driver's thread; the setters may
// be called from the test thread.
#pragma once

#include "devices/deviceservice.h"
#include "devices/keldor/keldorprotocol.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fakeusbbackend.h"
#include "tests/support/fakeusbdevicemodel.h"

#include <QMap>
#include <QMutex>
#include <complex>

struct FakeKeldorIdentity {
    quint16 vid = 0x1209;
    quint16 pid = 0x4121;
    QString serial = QStringLiteral("KD0001"); // empty: no serial string
    quint16 protocol = 14;
    quint8 hardwareId = 0xE1;
    quint8 hardwareRevision = 'B';
    quint64 minHz = 1000000;
    quint64 maxHz = 6000000000ULL;
    quint32 minIfHz = 10;
    quint32 maxIfHz = 50000;
    quint16 maxPoints = 4501;
    qint16 minPowerCdbm = -4000;
    qint16 maxPowerCdbm = 0;
    quint8 ports = 2;
    quint8 temperature = 42;
    int statusSize = 0; // bytes of a Status payload; 0: just enough
};

class FakeKeldor : public FakeUsbDeviceModel {
public:
    enum class Failure {
        None,
        NackSettings,      // sweep settings are answered with a Nack
        IgnoreTriggers,    // triggers are acknowledged, no sweep follows
        SilentAfterAck,    // settings acknowledged, then no datapoint ever
        SilentBeforeAck,   // settings and triggers neither acknowledged nor answered
        StallAfterPoints,  // silent after vanishAfter datapoints, still present
        DamagedFrames,     // every third datapoint frame has a wrong CRC
        SplitFrames,       // bytes arrive five at a time
        TimeOutMidFrame,   // every other read times out after five bytes
        VanishAfterPoints, // leaves the bus after vanishAfter datapoints
        NackErase,         // the erase is rejected
        AckPayloadAtErase, // the erase gets an Ack that carries a payload
        NackPage,          // the page at failAddress is rejected
        SilentPage,        // the page at failAddress is never answered
        VanishAtPage,      // leaves the bus when the page at failAddress comes
        IdentityChanges,   // the second identity request reports revision 'C'
    };
    enum class Order {
        InOrder,
        Reordered,    // 0 first, then each following pair swapped
        Repeated,     // every datapoint twice
        StartMidway,  // startIndex .. n-1 left over, then 0 .. n-1
        RestartAfter, // 0 .. startIndex-1, then a new sweep 0 .. n-1
        CrcZero,      // datapoints with a CRC field of 0
    };

    using Identity = FakeKeldorIdentity;

    explicit FakeKeldor(FakeClock *clock, const Identity &identity = Identity());

    // The record to hand to FakeUsbBackend::addDevice.
    FakeUsbBackend::Device usbDevice();

    void setFailure(Failure failure);
    void setOrder(Order order, int startIndex = 0);
    void setVanishAfter(int datapoints);
    void setStallAfter(int datapoints);
    // Silent reads take a few real milliseconds and advance the clock by as
    // much, so that a test can act while the driver waits.
    void setSlowSilence(bool on);
    int datapointsDelivered() const;
    void setFailAddress(int address);
    void setPresent(bool present); // false: gone from the bus

    // The model the datapoints carry, as the host receives it (float parts).
    static SweepPoint modelPoint(double frequencyHz);
    static QList<SweepPoint> modelSweep(quint64 startHz, quint64 stopHz, int points);

    // What the host sent, for assertions.
    QList<quint8> received() const; // packet types in order
    QList<KeldorSweepSettings> settingsReceived() const;
    QMap<quint32, QByteArray> pages() const;
    bool applied() const;
    int triggers() const;

    // The device payloads, also used by the codec tests.
    static QByteArray deviceInfoPayload(const Identity &identity);
    static QByteArray datapointPayload(quint64 frequencyHz, quint16 index);
    // A valid .vnafw file of that many 256-byte pages for the default identity.
    static QByteArray firmwareFile(int pages);

    // FakeUsbDeviceModel
    QByteArray descriptor(quint8 type, quint8 index, quint16 language) override;
    quint32 control(const UsbSetupPacket &setup, const QByteArray &out, QByteArray *in) override;
    bool listed() const override;
    bool answering() const override;
    int bulkInterface(quint8 outPipe, quint8 inPipe) override;
    quint32 bulkOut(quint8 pipe, const QByteArray &data, int *accepted) override;
    quint32 bulkIn(quint8 pipe, int maxLength, int timeoutMs, QByteArray *data) override;

private:
    void handle(const KeldorPacket &packet);
    void reply(quint8 type, const QByteArray &payload = QByteArray());
    void startSweep(bool freeRunning);
    void queueDatapoints();

    FakeClock *clock;
    Identity identity;
    mutable QMutex mutex;
    Failure failure = Failure::None;
    Order order = Order::InOrder;
    int startIndex = 0;
    int vanishAfter = -1;
    int failAddress = 0;
    bool present = true;
    bool slowSilence = false;
    QByteArray fromHost;
    QByteArray toHost;
    QList<quint8> receivedTypes;
    QList<KeldorSweepSettings> settingsList;
    KeldorSweepSettings settings;
    bool haveSettings = false;
    bool freeRunning = false;
    QList<int> sequence; // indices still to send in this sweep
    bool streaming = false;
    int datapointsSent = 0;
    int reads = 0;
    int infoRequests = 0;
    int triggerCount = 0;
    QMap<quint32, QByteArray> pageMap;
    bool appliedFirmware = false;
};

// The fake backend with its clock, handed to the drivers, listings and
// services a test builds over it.
class FakeKeldorRig {
public:
    FakeKeldorRig();
    ~FakeKeldorRig();
    // Adds a device (owned by the rig) and returns it; with openError set
    // the system refuses to open it.
    FakeKeldor *addKeldor(const FakeKeldorIdentity &identity = FakeKeldorIdentity(), quint32 openError = 0);
    // The standard service setup over the rig's backend, its Keldor drivers
    // on the rig's clock.
    DeviceServiceSetup serviceSetup();

    FakeClock clock;
    FakeUsbBackend backend;

private:
    QList<FakeKeldor *> devices;
};
