// The small icons of the eight chart layouts for the Display page's layout
// choice. GUI thread.
#pragma once

#include <QIcon>

QIcon layoutIcon(int layout);
