// A pseudo-terminal pair standing in for a USB serial device: the program side
// opens portName() through QSerialPort, the test (or a protocol fake) plays the
// device on the master. unplug() closes the master, so the port fails as an
// unplugged USB device would. portName() is a link of its own to the slave, so
// that the serial port's lock file never collides with another test process
// that was given the same pseudo-terminal number. Created and destroyed on the test thread; the
// responder runs on a thread of its own.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class PtyPair {
public:
    // Given every chunk the host wrote, returns the bytes to answer (may be empty).
    using Responder = std::function<QByteArray(const QByteArray &received)>;

    PtyPair();
    // The same with the link at a path the test chooses: a device that comes
    // back under the name it had.
    explicit PtyPair(const QString &linkPath);
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isOpen() const { return m_master.load() >= 0; }
    QString portName() const { return m_linkPath; }
    QString slavePath() const { return m_slavePath; }
    QString error() const { return m_error; }

    // Device side. Writes everything (false when unplugged).
    bool write(const QByteArray &bytes);
    // Whatever the host sent within the time: waits for the first byte, then
    // takes what is there.
    QByteArray read(int timeoutMs);
    // Exactly n bytes, or fewer when the time runs out.
    QByteArray readExact(int n, int timeoutMs);

    // Answers the host from a thread of its own until stopped or unplugged.
    void startResponder(Responder responder);
    void stopResponder();
    // The responder holds nothing the host wrote: it has read and answered
    // all of it, or waits for the host to read the rest of its answer (also
    // true once unplugged or without a responder running).
    bool answered() const;

    void unplug();

private:
    std::atomic<int> m_master{-1}; // closed by unplug(), maybe on another thread
    int m_slave = -1;
    QString m_slavePath;
    QString m_linkPath;
    QString m_error;
    std::mutex m_writeMutex;
    std::thread m_responder;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_responding{false}; // a responder thread runs
    std::atomic<bool> m_answering{false};  // from the poll that saw input until the answer is written
    std::atomic<bool> m_writeWaiting{false}; // a write waits for the host to read
};
