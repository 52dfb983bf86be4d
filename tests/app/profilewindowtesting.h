// What the settings-profile window tests share: a profile compared field by
// field, a window shown and settled, a chart pane found by its slot and a
// calibration that solves.
#pragma once

#include "app/chartgrid.h"
#include "app/mainwindow.h"
#include "calibration/calslotjson.h"
#include "charts/chartpane.h"
#include "tests/support/solvableslot.h"
#include "workflow/rules/settingsprofilejson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QtTest>
#include <complex>

namespace profiletesting {

// Every leaf of a JSON value as "path=value", so that two profiles that
// differ name the fields they differ in.
inline void flatten(const QJsonValue &value, const QString &path, QStringList *out)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            flatten(it.value(), path + QLatin1Char('/') + it.key(), out);
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
            flatten(array.at(i), path + QStringLiteral("[%1]").arg(i), out);
        if (array.isEmpty())
            out->append(path + QStringLiteral("=[]"));
    } else {
        out->append(path + QLatin1Char('=')
                    + QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)));
    }
}

// The fields in which `got` differs from `want`, as "field: got (want)".
inline QStringList profileDiff(const SettingsProfile &got, const SettingsProfile &want)
{
    QStringList a;
    QStringList b;
    flatten(settingsProfileToJson(got), QString(), &a);
    flatten(settingsProfileToJson(want), QString(), &b);
    QStringList diff;
    for (const QString &line : a) {
        if (!b.contains(line))
            diff << QStringLiteral("got ") + line;
    }
    for (const QString &line : b) {
        if (!a.contains(line))
            diff << QStringLiteral("want ") + line;
    }
    return diff;
}

inline void showWindow(MainWindow &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
}

inline ChartPane *paneOfSlot(MainWindow &w, int slot)
{
    for (ChartPane *pane : w.chartGrid()->chartPanes()) {
        if (pane->chartSlot == slot)
            return pane;
    }
    return nullptr;
}

} // namespace profiletesting

#define COMPARE_PROFILES(got, want)                                                                                    \
    do {                                                                                                               \
        const QStringList diff_ = profiletesting::profileDiff(got, want);                                              \
        QVERIFY2(diff_.isEmpty(), qPrintable(diff_.join(QLatin1Char('\n'))));                                          \
    } while (false)
