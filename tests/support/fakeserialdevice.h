// A protocol fake served on a pseudo-terminal: the host opens portName()
// through QSerialPort and talks to the fake as to the device. The fake answers
// on the pair's responder thread; when it asks for its port to be pulled, its
// last answer is written and then the pseudo-terminal is closed from a thread
// of its own. Created and destroyed on the test thread.
#pragma once

#include "tests/support/ptypair.h"
#include "tests/support/serialprotocolfake.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class FakeSerialDevice {
public:
    // An empty link path gives the pseudo-terminal a name of its own.
    explicit FakeSerialDevice(SerialProtocolFake &fake, const QString &linkPath = QString());
    ~FakeSerialDevice();
    FakeSerialDevice(const FakeSerialDevice &) = delete;
    FakeSerialDevice &operator=(const FakeSerialDevice &) = delete;

    bool isOpen() const { return pty.isOpen(); }
    QString portName() const { return name; }
    QString error() const { return pty.error(); }
    // Pulls the cable now.
    void unplug();
    // Pulls the cable and waits until the program has closed its end of the
    // port (as the serial link does at a hang-up, even while idle).
    bool unplugAndWaitReleased(int timeoutMs);
    // Whether the fake pulled its own cable.
    bool unplugged() const;
    // The fake has answered everything the host sent (see PtyPair::answered).
    bool answered() const { return pty.answered(); }

private:
    PtyPair pty;
    SerialProtocolFake &fake;
    QString name;
    std::thread unplugger;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool unplugDue = false;
    bool quitting = false;
    bool done = false;
};
