// Collects the log sink's lines from any thread while it lives, each as
// "<level number> <text>" (so "1 " opens a warning). Created on the test thread.
#pragma once

#include <QStringList>
#include <mutex>

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};
