// Where each family's applied calibration is kept between runs. The
// calibration itself (megabytes at 65535 points) lives in a file of its own
// in the application-data folder, named by its content; the settings key
// "profiles/activeCalibration/%1" holds only that file's name, so that the
// settings file stays small and every session save stays quick. A save that
// finds the calibration as it was last written or read writes nothing.
// GUI thread.
#pragma once

#include "calibration/calrecords.h"
#include "devices/devicerecords.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

struct StoredCalibration {
    CalSlot slot;
    PortCorrection correction;
    std::optional<TwelveTermCal> twelveTerm;
};

class ActiveCalibrationStore {
public:
    // The settings key of a family (clamped to 0..2).
    static QString settingsKey(DeviceKind family);
    // The folder the calibration files are written to.
    static QString folder();

    // Stores `calibration` for the family, or removes what is stored when it
    // is empty. Nothing is written when it equals what was last stored or
    // read. False with the reason when the file could not be written; what
    // was stored before then stays.
    bool save(DeviceKind family, const std::optional<StoredCalibration> &calibration, QString *error);

    // The stored slot JSON of the family: from its file, or, as older
    // settings kept it, from the settings key itself (moved to a file at
    // the next save). Empty when none is stored; empty with `error` set
    // when the file named by the key cannot be read; `source` (when given)
    // names where the bytes came from, for messages.
    QByteArray read(DeviceKind family, QString *error, QString *source = nullptr) const;

    // What the family's stored bytes read as, so that saving it again
    // writes nothing; nullopt: nothing usable is stored.
    void noteRead(DeviceKind family, const std::optional<StoredCalibration> &calibration);

private:
    struct Known {
        bool known = false;
        std::optional<StoredCalibration> calibration;
        QString fileName; // what the key named then; empty with no calibration
    };
    std::array<Known, 3> m_known;
};
