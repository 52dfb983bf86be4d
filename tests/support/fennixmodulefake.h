// A Fennix calibration module at the byte level, served on a pseudo-terminal
// by FakeSerialDevice: reads command lines ended by LF (a CR before it is
// dropped), answers "*IDN?", the coefficient-set list, the coefficient
// listings and ":PORT" / ":PORT?" with read-back, and fails as a module can.
// Its relays switch after a delay on a clock the test chooses; connected()
// tells the test's analyser which standard each module port holds. Answers
// on the serving thread; every getter locks the fake's mutex.
#pragma once

#include "calibration/fennixprotocol.h"
#include "tests/support/serialprotocolfake.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

class MonotonicClock;

struct FennixPortState {
    QString standard = QStringLiteral("NONE");
    int partner = 0; // the other port of a THROUGH
};

// What a command matched by setAnswer gets instead of its normal answer.
enum class FennixReply {
    Error,  // the line "ERROR"
    Silent, // nothing at all
    Blank,  // an empty line
    Unplug, // nothing, and the port is pulled
};

class FennixModuleFake : public SerialProtocolFake {
public:
    // `clock` times the relay delay; null switches at once.
    explicit FennixModuleFake(MonotonicClock *clock = nullptr);

    void setIdentity(const QString &answer);
    void setEcho(bool on);                        // echo each command line first
    void setIgnoredIdentify(int count);           // the first `count` "*IDN?" get no answer
    void setSetListAnswer(const QString &answer); // default: the set names, comma-separated
    // The listing lines of one standard, without "END".
    void setTable(const QString &set, const QString &name, const QStringList &lines);
    void setListingEnds(bool on); // off: listings stop before "END"
    // Commands beginning with `prefix` get `reply`; the latest matching rule wins.
    void setAnswer(const QString &prefix, FennixReply reply);
    // A fixed answer to ":PORT?"; empty: the state last commanded.
    void setReadBack(const QString &answer);
    void setRelaysStuck(bool on); // relays never move; read-back still agrees
    void setRelayDelayMs(int ms);

    QStringList commands() const;           // every command line received, in order
    int count(const QString &prefix) const; // commands beginning with `prefix`
    FennixPortState commanded(int port) const;
    FennixPortState connected(int port) const; // what the relays of the port have switched in

    // Listing lines "f re im ..." in Hz and RI of a table, after the option line.
    static QStringList riListing(const FennixCoefficients &table);

protected:
    QByteArray consume(const QByteArray &bytes) override;

private:
    struct Relay {
        FennixPortState before; // switched in until `dueMs`
        FennixPortState after;  // the commanded state
        qint64 dueMs = 0;
    };

    QByteArray answer(const QString &line);
    QByteArray listing(const QStringList &args);
    QByteArray switchPort(const QStringList &args);
    FennixPortState relayState(int port) const; // under the mutex
    qint64 nowMs() const;

    MonotonicClock *clock;
    QByteArray input;
    QStringList received;
    QString identity = QStringLiteral("Fennix,ECal-4,SN0042,1.3.0");
    bool echo = false;
    int ignoredIdentify = 0;
    QString setListAnswer;
    QStringList setNames;
    QHash<QString, QStringList> tables; // "set/name"
    bool listingEnds = true;
    QList<QPair<QString, FennixReply>> rules;
    QString readBack;
    bool stuck = false;
    int relayDelayMs = 0;
    Relay relays[5]; // 1..4
};
