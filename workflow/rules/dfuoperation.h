// The running operation of the DFU firmware update window and the texts it
// shows: the status line with the elapsed time, the closing status and log
// lines, and when Upload may be pressed. Values and pure functions; the
// window keeps one DfuOperation on the GUI thread.
#pragma once

#include <QString>

// The status line is redrawn this often while an operation runs.
constexpr int dfuStatusIntervalMs = 1000;

struct DfuOperation {
    bool running = false;
    qint64 startedMs = 0; // on the window's clock; meaningful while running
    QString step;         // English; empty until the updater names one
    int percent = 0;      // the last percentage shown

    // A new operation: percent back to 0, the step as given.
    void start(const QString &firstStep, qint64 nowMs);
    void progress(int newPercent, const QString &newStep);
    // Ends the operation; percent keeps its value.
    void finish();

    // Whole seconds since the start; 0 when nothing runs.
    qint64 elapsedSeconds(qint64 nowMs) const;
    // "<step>  <percent>%  ·  <seconds> s" with the step translated; empty
    // while no step is known.
    QString statusText(qint64 nowMs) const;
};

// Upload needs a listed device, and no operation may be under way: a second
// write queued behind a running one would clear its log and restart its
// timer while the first still writes.
bool dfuUploadEnabled(bool deviceListed, bool running);

// "[OK] <message>" or "[FAIL] <message>", the tag translated.
QString dfuFinishedLogLine(bool ok, const QString &message);
// The status line after an operation: the translated message (on failure
// only the part before the first ": ", the detail after it stays as the
// updater wrote it), then "  ·  <seconds> s".
QString dfuFinishedStatus(bool ok, const QString &message, qint64 seconds);
