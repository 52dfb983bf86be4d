/*
 * Hands out one stateless clock, built on first use; callers must not delete it.
 */
#include "core/wallclock.h"

namespace {

class SystemWallClock : public WallClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace

WallClock::~WallClock() = default;

WallClock *WallClock::system()
{
    static SystemWallClock clock;
    return &clock;
}
