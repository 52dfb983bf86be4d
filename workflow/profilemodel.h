// Which device family's settings profile the window runs: it sets the
// fallback stimulus limits while no device reports its own. GUI thread.
#pragma once

#include "workflow/deviceprofile.h"

#include <QObject>

class ProfileModel : public QObject {
    Q_OBJECT

public:
    explicit ProfileModel(QObject *parent = nullptr) : QObject(parent) {}

    int activeProfile() const { return m_activeProfile; }
    // Clamped into the known families.
    void switchProfile(int profile);

signals:
    void profileChanged(int profile);

private:
    int m_activeProfile = DeviceProfile::Orvane;
};
