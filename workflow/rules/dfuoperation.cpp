/*
 * Keeps the state of one firmware update and turns it into display text. Times arrive as
 * arguments, so start and the later reads must be given the same clock. The closing lines take
 * their result and seconds as parameters and never read this state.
 */
#include "workflow/rules/dfuoperation.h"

#include "i18n/uitr.h"

namespace {

const QString separator = QStringLiteral("  \u00B7  ");

} // namespace

void DfuOperation::start(const QString &firstStep, qint64 nowMs)
{
    running = true;
    startedMs = nowMs;
    step = firstStep;
    percent = 0;
}

void DfuOperation::progress(int newPercent, const QString &newStep)
{
    percent = newPercent;
    step = newStep;
}

void DfuOperation::finish()
{
    // From here on elapsedSeconds gives 0 and statusText is empty, so a duration meant for
    // dfuFinishedStatus must be read before this call.
    running = false;
    startedMs = 0;
    step.clear();
}

qint64 DfuOperation::elapsedSeconds(qint64 nowMs) const
{
    if (!running)
        return 0;
    return (nowMs - startedMs) / 1000;
}

QString DfuOperation::statusText(qint64 nowMs) const
{
    if (step.isEmpty())
        return QString();
    const QString pattern = QStringLiteral("%1  %2%") + separator + QStringLiteral("%3 s");
    return pattern.arg(uiTr(step), QString::number(percent), QString::number(elapsedSeconds(nowMs)));
}

bool dfuUploadEnabled(bool deviceListed, bool running)
{
    return deviceListed && !running;
}

QString dfuFinishedLogLine(bool ok, const QString &message)
{
    return QStringLiteral("[%1] %2").arg(uiTr(ok ? QStringLiteral("OK") : QStringLiteral("FAIL")), message);
}

QString dfuFinishedStatus(bool ok, const QString &message, qint64 seconds)
{
    const qsizetype colon = message.indexOf(QLatin1String(": "));
    // "Erase failed: timeout" translates "Erase failed" and keeps ": timeout"; a message that
    // starts with ": " has no text to split off and is looked up whole.
    const QString text = !ok && colon > 0 ? uiTr(message.left(colon)) + message.mid(colon) : uiTr(message);
    return text + separator + QStringLiteral("%1 s").arg(seconds);
}
