// What this process holds, read from /proc: its descriptors, its threads and
// its resident memory, for tests that check a repeated path leaks nothing.
#pragma once

#include <QStringList>

// Where each open descriptor points.
QStringList openDescriptorTargets();
int processThreadCount();
// The resident set in kB; -1 when it cannot be read.
qint64 residentKb();
// Waits until no descriptor of this process points at path.
bool waitDescriptorReleased(const QString &path, int timeoutMs);
