// The JSON form of a settings profile: the one format of the per-family
// copies in the settings, the settings store, the session and the settings
// file. The writer writes every key; the reader is lenient (a missing or
// mistyped value takes a fixed default, bounded fields are clamped) and
// rejects only an object that is no profile at all. Pure functions, any thread.
#pragma once

#include "workflow/rules/settingsprofile.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

QJsonObject settingsProfileToJson(const SettingsProfile &profile);

// Without a "stimulus" or a "display" key: false, the record untouched and
// "Not a Pelorix settings file." in `error` when one is given. Otherwise the
// record is filled from the object, keeping what the reader's rules keep.
bool settingsProfileFromJson(const QJsonObject &object, SettingsProfile &profile, QString *error = nullptr);

// The value as an integer when it is an integral number that fits 32 bits,
// else the fallback: the reading rule of every integer key.
int jsonInt(const QJsonValue &value, int fallback);

// One [frequency Hz, value] array per point, in list order.
QJsonArray limitPointsToJson(const LimitLine &line);
// Every element with at least two entries is a point (non-numbers read as 0);
// shorter elements and non-arrays add nothing.
LimitLine limitPointsFromJson(const QJsonArray &array);
