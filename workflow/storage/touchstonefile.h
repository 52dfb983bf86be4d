// A Touchstone (or CSV) file the user chose, read within the common size
// bound and parsed. Shared by the reference import and the simulator's
// replay. Any thread.
#pragma once

#include "core/sweeppoint.h"

#include <QList>
#include <QString>

enum class TouchstoneFileRead {
    Read,
    CannotOpen, // `error` holds the system's reason
    Refused,    // too large or not readable as Touchstone: `error` says why
};

TouchstoneFileRead readTouchstoneFile(const QString &path, QList<SweepPoint> *points, QString *error,
                                      bool *twoPort = nullptr);
