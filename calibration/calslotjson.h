// The calibration-slot JSON object: one calibration's measured standards,
// kit, port correction and optional twelve-term model. Pure functions on the
// caller's thread.
#pragma once

#include "calibration/calrecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

QJsonObject writeCalibrationSlot(const CalSlot &slot, const PortCorrection &correction,
                                 const std::optional<TwelveTermCal> &twelveTerm);

// Reads a slot object. `slot` and `correction` are required; without
// `twelveTerm` the member "twelveTerm" is neither read nor checked. On
// failure nothing is written to any target but the error text.
bool readCalibrationSlot(const QJsonObject &object, CalSlot *slot, PortCorrection *correction, QString *error,
                         std::optional<TwelveTermCal> *twelveTerm = nullptr);

// Flat complex lists: re0, im0, re1, im1, ...
QJsonArray complexListToJson(const ComplexList &values);
// Sets `ok` to false for an invalid list (never to true); absent is empty.
ComplexList complexListFromJson(const QJsonValue &value, bool &ok);

QJsonObject calStandardToJson(const CalStandard &standard);
CalStandard calStandardFromJson(const QJsonObject &object);

QJsonObject termSetToJson(const TermSet &terms);
TermSet termSetFromJson(const QJsonObject &object, bool &ok);
