/*
 * Builds export file names from free text; autoSaveFileName cleans its prefix through
 * exportFilePrefix.
 */
#include "workflow/rules/exportnames.h"

QString exportFilePrefix(const QString &text)
{
    QString name = text;
    name.remove(QLatin1Char('/'));
    name.remove(QLatin1Char('\\'));
    int start = 0;
    // Runs after the separators are gone, so dots behind them are caught too: "../.a" becomes
    // "...a", then "a".
    while (start < name.size() && (name.at(start) == QLatin1Char('.') || name.at(start).isSpace()))
        ++start;
    name = name.mid(start).trimmed();
    return name.isEmpty() ? QStringLiteral("Pelorix") : name;
}

QString autoSaveFileName(const QString &prefixText, const QDateTime &when, int number, bool twoPort)
{
    // One arg call fills all four places, so a "%2" typed in the prefix stays text.
    return QStringLiteral("%1-%2-%3.%4")
        .arg(exportFilePrefix(prefixText), when.toString(QStringLiteral("yyyyMMdd-HHmmss")), QString::number(number),
             twoPort ? QStringLiteral("s2p") : QStringLiteral("s1p"));
}
