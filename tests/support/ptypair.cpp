/*
 * Opens a pseudo-terminal and puts a symbolic link to its slave side in place, while the test
 * holds the master side. The test either reads and writes the master itself or hands it to a
 * responder thread, which passes each input to a function and writes back the result. A master of
 * -1 means unplugged, and reads and writes then give up at once. Unplugging joins the thread
 * before the descriptors close, because the thread works on its own copy of the number.
 */
#include "tests/support/ptypair.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Waits until fd is readable; false on time-out or error.
bool waitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, qMax(timeoutMs, 0));
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & POLLIN);
}

} // namespace

PtyPair::PtyPair() : PtyPair(QString())
{
}

PtyPair::PtyPair(const QString &linkPath)
{
    // Raw mode turns off echo, line buffering and CR/LF translation, so binary bytes pass
    // unchanged.
    termios raw{};
    ::cfmakeraw(&raw);
    ::cfsetispeed(&raw, B115200);
    ::cfsetospeed(&raw, B115200);
    char name[256] = {};
    int master = -1;
    if (::openpty(&master, &m_slave, name, &raw, nullptr) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        m_slave = -1;
        return;
    }
    ::tcsetattr(master, TCSANOW, &raw);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    m_master.store(master);
    m_slavePath = QString::fromLocal8Bit(name);
    // Together with the process id the counter keeps default link names apart, between pairs and
    // between test processes running at once.
    static std::atomic<int> serial{0};
    m_linkPath = !linkPath.isEmpty()
        ? linkPath
        : QDir::temp().filePath(
            QStringLiteral("pelorix-pty-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial));
    // A link left behind under this name would make the new one fail.
    QFile::remove(m_linkPath);
    if (!QFile::link(m_slavePath, m_linkPath)) {
        m_error = QStringLiteral("cannot link %1 to %2").arg(m_linkPath, m_slavePath);
        unplug();
    }
}

PtyPair::~PtyPair()
{
    unplug();
}

bool PtyPair::write(const QByteArray &bytes)
{
    // Keeps the bytes of two writing threads from mixing, and unplug() from closing the descriptor
    // halfway through.
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (m_master < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The host's side is full: the rest comes as the host reads.
            m_writeWaiting.store(true);
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 10);
            m_writeWaiting.store(false);
        } else {
            return false;
        }
    }
    return true;
}

// The time-out covers the wait for the first bytes; after that the loop takes what is there and
// ends when the non-blocking read finds no more.
QByteArray PtyPair::read(int timeoutMs)
{
    QByteArray out;
    if (m_master < 0 || !waitReadable(m_master, timeoutMs))
        return out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

QByteArray PtyPair::readExact(int n, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (m_master >= 0 && out.size() < n) {
        // The time-out spans the whole call: of 100 ms with 30 gone, the next wait lasts at most
        // 70. On expiry the bytes so far are returned.
        const qint64 remaining = timeoutMs - timer.elapsed();
        if (remaining <= 0 || !waitReadable(m_master, int(remaining)))
            break;
        char buf[4096];
        // Asks for no more than is still lacking, so later bytes stay for the next read.
        const ssize_t got = ::read(m_master, buf, size_t(qMin<qsizetype>(sizeof buf, n - out.size())));
        if (got <= 0)
            break;
        out.append(buf, got);
    }
    return out;
}

void PtyPair::startResponder(Responder responder)
{
    // Assigning to a std::thread that is still joinable would end the program.
    stopResponder();
    if (m_master < 0)
        return;
    m_stop.store(false);
    m_responding.store(true);
    m_responder = std::thread([this, responder = std::move(responder)] {
        const int fd = m_master.load();
        while (!m_stop.load()) {
            // The short wait lets an idle thread notice a stop request within about 5 ms.
            if (!waitReadable(fd, 5))
                continue;
            // Set before the input leaves the pseudo-terminal, so that
            // answered() never finds it gone while its answer is still due.
            m_answering.store(true);
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                const QByteArray answer = responder(QByteArray(buf, n));
                // The stop flag may have been raised while the responder ran; its answer is then
                // dropped.
                if (!answer.isEmpty() && !m_stop.load())
                    write(answer);
            }
            m_answering.store(false);
        }
    });
}

bool PtyPair::answered() const
{
    // Input first: the responder marks itself answering before it takes the
    // input, so input gone and not answering means it was answered. An
    // answer that waits for room on the host's side counts as given: the
    // host must read for the rest to come.
    const int fd = m_master.load();
    if (fd < 0 || !m_responding.load())
        return true;
    pollfd p{fd, POLLIN, 0};
    const bool input = ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    return !input && (!m_answering.load() || m_writeWaiting.load());
}

void PtyPair::stopResponder()
{
    m_stop.store(true);
    if (m_responder.joinable())
        m_responder.join();
    m_responding.store(false);
}

void PtyPair::unplug()
{
    // This has to come before the lock: the thread may itself be waiting for the write mutex, and
    // joining it with the mutex held would never end.
    stopResponder();
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (m_slave >= 0)
        ::close(m_slave);
    // A second call, as from the destructor, finds -1 here and closes nothing twice.
    const int master = m_master.exchange(-1);
    if (master >= 0)
        ::close(master);
    m_slave = -1;
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
}
