// A Tamsel analyser's text shell at the byte level: reads command lines to the
// carriage return, echoes them, answers the commands the driver uses and ends
// with the prompt "ch>". It records every line it received; its sweep data
// comes from a model the test chooses. Runs on the serving thread.
#pragma once

#include "tests/support/serialprotocolfake.h"

#include <QSize>
#include <QStringList>
#include <complex>
#include <functional>
#include <utility>

// S11 and S21 at a frequency in Hz.
using TamselModel = std::function<std::pair<std::complex<double>, std::complex<double>>(double hz)>;

std::pair<std::complex<double>, std::complex<double>> defaultTamselModel(double hz);

enum class TamselFault {
    None,
    NoReply,            // silent
    NoPrompt,           // answers but never prints the prompt
    ShortFrequencies,   // the frequency list lacks its last two lines
    UnplugMidSweep,     // the port is pulled when a sweep is asked for
    UnplugBetweenScans, // the port is pulled once the first command of a
                        // sweep has been answered, prompt and all
    SilentData,         // the replies with S-parameters never end (no prompt)
};

enum class TamselScreen {
    Raw,  // big-endian RGB565 pixels
    Bmp,  // a compressed BMP
    Tiff, // a TIFF
};

class TamselShellFake : public SerialProtocolFake {
public:
    TamselShellFake();

    void setInfo(const QString &text);           // reply lines of "info"
    void setVersion(const QString &text);        // reply of "version"
    void setBandwidth(int baseRateHz, int code); // current IF setting; 0: not reported
    void setBandwidthReply(const QString &text); // the reply of "bandwidth", in place of the setting
    void setBatteryReply(const QString &text);
    void setModel(TamselModel model);
    void setScreen(TamselScreen kind, QSize size);
    void setFault(TamselFault fault);

    QStringList lines() const; // every command line received, in order
    // The lines received that begin with the word (e.g. "scan").
    QStringList linesStartingWith(const QString &word) const;
    int bandwidthHz() const;
    bool paused() const;
    // The pixels a raw capture sends (for comparing the converted screen).
    static QByteArray screenPixels(QSize size);

protected:
    QByteArray consume(const QByteArray &bytes) override;

private:
    QByteArray answer(const QString &line);
    QByteArray sweepRows(const QStringList &args);
    QByteArray capture();
    void setGrid(qint64 start, qint64 stop, int points);

    QByteArray input;
    QStringList received;
    QString info;
    QString version;
    QString battery;
    TamselModel model;
    TamselFault fault = TamselFault::None;
    TamselScreen screenKind = TamselScreen::Raw;
    QSize screenSize{480, 320};
    QList<qint64> grid;
    int baseRate = 8000;
    int ifHz = 1000;
    QString bandwidthReply;
    bool isPaused = false;
    bool pullAfterPrompt = false;
    bool withholdPrompt = false;
};
