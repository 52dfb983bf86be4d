// A home, settings and data folder of the test process's own, for tests whose
// copies may run at the same time (a test repeated in parallel shares the
// home its runner gives it): settings and calibration files written by one
// copy are never read by another. Made on the test thread before anything
// reads settings, kept for the process's life.
#pragma once

#include <QString>
#include <QTemporaryDir>

class PrivateHome {
public:
    PrivateHome();
    bool isValid() const { return dir.isValid(); }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};
