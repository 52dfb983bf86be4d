// Calibration kit files ("Keldor calkit" JSON): export of one kit and import
// of a single kit or of a male/female pair. Pure functions on the caller's
// thread.
#pragma once

#include "calibration/calkit.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

QString exportCalKitJson(const CalKit &kit);

// Any target may be null. On failure no kit target is written and
// `*hasPair` is false.
bool importCalKitJson(const QString &text, CalKit *single, CalKit *male, CalKit *female, bool *hasPair, QString *error);

QJsonObject kitParamsBase();
void appendKitStandard(QJsonArray &standards, const QString &type, const QJsonObject &params);
QList<QJsonObject> collectKitStandards(const QJsonArray &standards, const QString &type);
QJsonObject pickKitStandard(const QList<QJsonObject> &entries, bool female);
CalKit readKitStandardParams(const QJsonObject &openParams, const QJsonObject &shortParams,
                             const QJsonObject &loadParams, const QJsonObject &throughParams, const QString &kitName);
