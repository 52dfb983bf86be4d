/*
 * Runs fontconfig's initialisation on one worker thread and lets callers join it; a function-local
 * static holds the thread, its mutex and the started flag.
 */
#include "platform/fontconfigload.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <thread>

namespace {

struct Load {
    std::mutex mutex;
    std::thread thread;
    bool started = false;

    ~Load()
    {
        // A thread still joinable when it is destroyed would terminate the process.
        if (thread.joinable())
            thread.join();
    }
};

Load &load()
{
    static Load instance;
    return instance;
}

} // namespace

void startFontConfigurationLoad()
{
    Load &l = load();
    const std::lock_guard<std::mutex> lock(l.mutex);
    if (l.started)
        return;
    l.started = true;
    l.thread = std::thread([] { FcInit(); });
}

void awaitFontConfigurationLoad()
{
    Load &l = load();
    const std::lock_guard<std::mutex> lock(l.mutex);
    if (l.thread.joinable())
        l.thread.join();
}
