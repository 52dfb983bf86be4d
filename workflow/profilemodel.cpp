#include "workflow/profilemodel.h"

void ProfileModel::switchProfile(int profile)
{
    const int clamped = DeviceProfile::clamped(profile);
    if (clamped == m_activeProfile)
        return;
    m_activeProfile = clamped;
    emit profileChanged(m_activeProfile);
}
