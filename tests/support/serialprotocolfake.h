// Base of the byte-level device fakes served on a pseudo-terminal: a fake
// consumes the bytes the host wrote and answers with the bytes the device
// would send. Called on the serving thread; the getters of the fakes lock the
// same mutex, so tests may read them from their own thread.
#pragma once

#include <QByteArray>
#include <QMutex>

class SerialProtocolFake {
public:
    virtual ~SerialProtocolFake() = default;

    // Bytes from the host in, bytes to the host out (possibly none).
    QByteArray receive(const QByteArray &bytes)
    {
        QMutexLocker lock(&mutex);
        return consume(bytes);
    }

    // Set by a fake that wants its port pulled once its answer was written.
    bool unplugRequested() const
    {
        QMutexLocker lock(&mutex);
        return unplugWanted;
    }

protected:
    virtual QByteArray consume(const QByteArray &bytes) = 0;

    mutable QMutex mutex;
    bool unplugWanted = false;
};
