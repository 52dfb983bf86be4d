/*
 * Mounts a size-limited tmpfs over a temporary folder and drives it into the two states in which
 * writes fail: full and read-only. The constructor's mount decides m_mounted, and without it fill
 * and makeReadOnly return false and the destructor unmounts nothing.
 */
#include "tests/support/scratchfilesystem.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

ScratchFileSystem::ScratchFileSystem(int kibibytes)
{
    if (!m_dir.isValid()) {
        m_reason = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(kibibytes) + "k,mode=0755";
    const QByteArray target = QFile::encodeName(m_dir.path());
    if (::mount("tmpfs", target.constData(), "tmpfs", 0, options.constData()) != 0) {
        m_reason = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

ScratchFileSystem::~ScratchFileSystem()
{
    // Detaching works even while a file is still open there, and it comes before m_dir is
    // destroyed and removes its folder.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool ScratchFileSystem::fill()
{
    if (!m_mounted)
        return false;
    const QByteArray name = QFile::encodeName(filePath(QStringLiteral("filler")));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, '\0');
    bool full = false;
    for (;;) {
        // Down to single bytes, so that not even a part of a block is left.
        qsizetype chunk = block.size();
        ssize_t written = ::write(fd, block.constData(), size_t(chunk));
        // Halves from 4096 through 2048 down to 1; only a single byte refused with ENOSPC ends the
        // loop as full.
        while (written < 0 && errno == ENOSPC && chunk > 1) {
            chunk /= 2;
            written = ::write(fd, block.constData(), size_t(chunk));
        }
        if (written < 0) {
            // Another error also ends the loop, but returns false.
            full = errno == ENOSPC;
            break;
        }
    }
    ::close(fd);
    return full;
}

bool ScratchFileSystem::makeReadOnly()
{
    if (!m_mounted)
        return false;
    return ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
