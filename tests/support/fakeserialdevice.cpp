/*
 * Joins a protocol fake to a pseudo-terminal and lets the fake pull its own cable. The responder
 * thread hands host bytes to the fake; on an unplug request it sets a flag that wakes a waiting
 * second thread, which closes the terminal. The destructor ends that thread before it unplugs.
 */
#include "tests/support/fakeserialdevice.h"

#include "tests/support/processresources.h"

#include <QFileInfo>

FakeSerialDevice::FakeSerialDevice(SerialProtocolFake &f, const QString &linkPath)
    : pty(linkPath),
      fake(f),
      name(pty.portName())
{
    unplugger = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return unplugDue || quitting; });
        if (!unplugDue)
            return;
        // Held across the join, the mutex could deadlock with a responder that takes it for
        // further bytes.
        lock.unlock();
        pty.unplug(); // joins the responder, so it cannot run on it
        lock.lock();
        done = true;
    });
    pty.startResponder([this](const QByteArray &bytes) {
        const QByteArray answer = fake.receive(bytes);
        if (!fake.unplugRequested())
            return answer;
        // Written here because the terminal may close before a returned answer is sent.
        pty.write(answer);
        {
            std::lock_guard<std::mutex> lock(mutex);
            unplugDue = true;
        }
        wake.notify_all();
        return QByteArray();
    });
}

FakeSerialDevice::~FakeSerialDevice()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        quitting = true;
    }
    wake.notify_all();
    unplugger.join();
    pty.unplug();
}

void FakeSerialDevice::unplug()
{
    pty.unplug();
}

bool FakeSerialDevice::unplugged() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return done;
}

bool FakeSerialDevice::unplugAndWaitReleased(int timeoutMs)
{
    const QString slave = pty.slavePath();
    pty.unplug();
    return waitDescriptorReleased(slave, timeoutMs);
}
