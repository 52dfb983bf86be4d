// A small file system of its own for a test: a tmpfs mounted on a temporary
// folder, which the test can fill to the last block or make read-only, to see
// what the program's writers do when the disk says no. Mounting needs root
// (as in CI); where it is refused, isMounted() is false and reason() says
// why, for the test's skip message. Test thread only; unmounted on
// destruction.
#pragma once

#include <QString>
#include <QTemporaryDir>

class ScratchFileSystem {
public:
    explicit ScratchFileSystem(int kibibytes = 64);
    ~ScratchFileSystem();
    ScratchFileSystem(const ScratchFileSystem &) = delete;
    ScratchFileSystem &operator=(const ScratchFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Writes a filler file until no block is left; true when the disk is full.
    bool fill();
    // Remounts the file system read-only (files already there stay readable).
    bool makeReadOnly();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};

// Skips the running test when the scratch file system could not be mounted.
#define SKIP_WITHOUT_SCRATCH(fs)                                                                                       \
    do {                                                                                                               \
        if (!(fs).isMounted())                                                                                         \
            QSKIP(qPrintable(QStringLiteral("needs a tmpfs of its own (root): ") + (fs).reason()));                    \
    } while (false)
