// Base of the byte-level device fakes served on a pseudo-terminal: a fake
// consumes the bytes the host wrote and answers with the bytes the device
// would send. Called on the serving thread; the getters of the fakes lock the
// same mutex, so tests may read them from their own thread.
#pragma once

#include <QByteArray>
#include <QList>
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
    // Getters hand out copies with buffers of their own: a shallow copy would
    // share the buffer the serving thread keeps appending to, and Qt's
    // implicit sharing decides whether to grow it in place from a reference
    // count it reads without ordering against the test thread's release.
    static QByteArray detached(const QByteArray &bytes) { return QByteArray(bytes.constData(), bytes.size()); }
    template <typename T>
    static QList<T> detached(const QList<T> &list)
    {
        return QList<T>(list.cbegin(), list.cend());
    }

    virtual QByteArray consume(const QByteArray &bytes) = 0;

    mutable QMutex mutex;
    bool unplugWanted = false;
};
