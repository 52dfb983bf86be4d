// The link to a Fennix electronic calibration module on a serial port of its
// own: identification, one command per line, coefficient tables and relay
// switching with read-back. Used on the caller's thread (the electronic
// calibration session's module thread); every call blocks until the module
// answers or the command's time-out passes. Every operation starts with a
// cleared error text of its own and hands it to the caller at the end.
#pragma once

#include "calibration/fennixprotocol.h"
#include "devices/seriallink.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class MonotonicClock;
class SerialPortLister;

// Answer time-outs of the module's commands; tests shorten them.
struct FennixTimeouts {
    int identifyMs = FennixIdentifyTimeoutMs;
    int listMs = FennixListTimeoutMs;
    int coefficientLineMs = FennixCoefficientLineTimeoutMs;
    int setPortMs = FennixSetPortTimeoutMs;
    int queryPortMs = FennixQueryPortTimeoutMs;
    int releaseMs = FennixReleaseTimeoutMs;
    int maxListingLines = FennixMaxListingLines;
};

struct FennixModule {
    SerialLink link;  // closed until connectPort succeeds
    QString identity; // the answer to "*IDN?"
    FennixTimeouts timeouts;
    MonotonicClock *clock = nullptr; // the client's waits; null: the system clock

    bool connectPort(const QString &portName, QString *error);
    void close();
    // The answer line, or an empty string on failure.
    QString command(const QString &text, int timeoutMs, QString *error);
    QByteArray readLine(int timeoutMs, QString *error);
    // `out` is replaced only on success.
    bool listCoefficientSets(QStringList *out, QString *error);
    bool readCoefficients(const QString &set, const QString &standard, FennixCoefficients *out, QString *error);
    // readCoefficients with one retry, except after an "ERROR" answer.
    bool fetchCoefficients(const QString &set, const QString &standard, FennixCoefficients *out, QString *error);
    // True when the module reports the requested state or does not answer the query.
    bool setPortStandard(int port, const QString &standard, int partner, QString *error);
    // Puts ports 1 to 4 back to NONE; stops at the first failure.
    bool releasePorts(QString *error);

private:
    bool attached() const;
    QString exchange(const QString &text, int timeoutMs, QString *message);
    bool readListing(const QString &set, const QString &standard, FennixCoefficients *out, QString *message);
    void sleep(int ms);
};

// Names of the serial ports with the module's USB identity, sorted; from the
// system's list or from the lister given.
QStringList listFennixPorts();
QStringList listFennixPorts(const SerialPortLister &lister);
