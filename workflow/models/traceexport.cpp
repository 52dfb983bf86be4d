/*
 * Writes the corrected points of the latest measured sweep to disk as Touchstone or CSV. The
 * manual saves check that there is data, ask for a path, fetch the sweep and write it; they do
 * nothing without prompts. Auto-save writes sweeps into a fixed folder without asking, spaced in
 * time, and switches itself off at the first failed write. Both ways share the number format and
 * the file prefix. Auto-save is switched on through setAutoSave, which may ask the user for a
 * folder, or through setAutoSaveState, which restores a profile without any question.
 */
#include "workflow/models/traceexport.h"

#include "core/logsink.h"
#include "core/touchstone.h"
#include "core/wallclock.h"
#include "core/wholefile.h"
#include "i18n/uitr.h"
#include "workflow/rules/exportnames.h"
#include "workflow/rules/settingsprofile.h"
#include "workflow/rules/userprompts.h"
#include "workflow/storage/atomictextfile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// 1 gives MA, 2 gives DB, and every other number, 0 included, falls back to RI.
TouchstoneFormat formatOf(int format)
{
    return format == 1 ? TouchstoneFormat::MA : (format == 2 ? TouchstoneFormat::DB : TouchstoneFormat::RI);
}

} // namespace

TraceExport::TraceExport(const MeasuredSweepSource *sweep, QObject *parent)
    : QObject(parent),
      m_sweep(sweep),
      m_clock(WallClock::system())
{
}

void TraceExport::setWallClock(WallClock *clock)
{
    m_clock = clock ? clock : WallClock::system();
}

void TraceExport::setTouchstoneFormat(int format)
{
    // An unchanged value sends no signal, which keeps a control bound in both directions from
    // echoing forever. The range is not checked here; applyProfile does that for values from a
    // profile.
    if (format == m_touchstoneFormat)
        return;
    m_touchstoneFormat = format;
    emit touchstoneFormatChanged(format);
}

void TraceExport::setFilePrefix(const QString &text)
{
    if (text == m_filePrefix)
        return;
    // Kept exactly as typed. Trimming happens in collectProfile, and the file names are built from
    // it at the time of saving.
    m_filePrefix = text;
    emit filePrefixChanged(text);
}

void TraceExport::saveS1P()
{
    saveTouchstone(false);
}

void TraceExport::saveS2P()
{
    saveTouchstone(true);
}

// twoPortFile is the kind of file the user asked for, while measured.twoPort tells whether the
// sweep itself has two-port data. They can differ, so exportS2p is given the latter as well.
void TraceExport::saveTouchstone(bool twoPortFile)
{
    if (m_sweep->measuredSweep().raw.isEmpty() || !m_prompts)
        return;
    const QString title = twoPortFile ? QStringLiteral("Save S2P") : QStringLiteral("Save S1P");
    const QString extension = twoPortFile ? QStringLiteral(".s2p") : QStringLiteral(".s1p");
    const QString filter = twoPortFile ? QStringLiteral("Touchstone (*.s2p)") : QStringLiteral("Touchstone (*.s1p)");
    const QString path =
        m_prompts->saveFileName(UiText::translated(title), exportFilePrefix(m_filePrefix) + extension, filter);
    // An empty path means the question was cancelled, and nothing is written or reported.
    if (path.isEmpty())
        return;
    // Read after the question: sweeps may have come in while it was asked.
    const MeasuredSweep measured = m_sweep->measuredSweep();
    const TouchstoneFormat format = formatOf(m_touchstoneFormat);
    const QString text = twoPortFile
        ? exportS2p(measured.corrected, referenceImpedance, format, measured.deviceLines, measured.twoPort)
        : exportS1p(measured.corrected, referenceImpedance, format, measured.deviceLines);
    // saved is sent only after a successful write, so a receiver can rely on the file being there.
    if (writeTextFileAtomically(m_prompts, path, text, UiText::translated(title)))
        emit saved(path);
}

void TraceExport::saveCsv()
{
    if (m_sweep->measuredSweep().raw.isEmpty() || !m_prompts)
        return;
    const QString path = m_prompts->saveFileName(UiText::translated(QStringLiteral("Save CSV")),
                                                 QStringLiteral("trace.csv"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    // Fetched again after the file question, for the same reason as in saveTouchstone. The port
    // flag comes from this same copy and so matches the points.
    const MeasuredSweep measured = m_sweep->measuredSweep();
    const QString text = exportCsv(measured.corrected, measured.twoPort);
    if (writeTextFileAtomically(m_prompts, path, text, UiText::translated(QStringLiteral("Save CSV"))))
        emit saved(path);
}

// Returns true only when a folder was picked; a cancelled question leaves the former folder in
// place. Whether files can be written there is tested by setAutoSave, not here.
bool TraceExport::chooseAutoSaveFolder()
{
    if (!m_prompts)
        return false;
    const QString dir =
        m_prompts->existingDirectory(UiText::translated(QStringLiteral("Auto-save folder")), m_autoSaveDir);
    if (dir.isEmpty())
        return false;
    m_autoSaveDir = dir;
    emit autoSaveDirChanged(dir);
    logMessage(LogLevel::Info, QStringLiteral("Auto-save folder: %1").arg(dir));
    return true;
}

void TraceExport::setAutoSave(bool on)
{
    // The order of the conditions matters: the folder question opens only when switching on with
    // no existing folder. Switching off skips this check and the write test below.
    if (on && (m_autoSaveDir.isEmpty() || !QDir(m_autoSaveDir).exists()) && !chooseAutoSaveFolder()) {
        // Repeats the unchanged state, so that a switch the user has just flipped returns to it.
        emit autoSaveChanged(m_autoSaveEnabled);
        return;
    }
    QString reason;
    if (on && !folderAcceptsFiles(m_autoSaveDir, &reason)) {
        // Said now, not after the first sweep finds it out.
        const UiText message = UiText::translated(QStringLiteral("Auto-save cannot write into {0}: {1}"),
                                                  {QDir::toNativeSeparators(m_autoSaveDir), reason});
        logMessage(LogLevel::Warning, uiTrText(message));
        if (m_prompts)
            m_prompts->warn(UiText::translated(QStringLiteral("Auto-save")), message);
        // The state stays as it was, but a folder picked a moment ago is kept even though it
        // failed the test.
        emit autoSaveChanged(m_autoSaveEnabled);
        return;
    }
    m_autoSaveEnabled = on;
    logMessage(LogLevel::Info,
               on ? QStringLiteral("Auto-save on: every sweep is written as Touchstone")
                  : QStringLiteral("Auto-save off"));
    emit autoSaveChanged(on);
}

void TraceExport::setAutoSaveState(bool on, const QString &dir)
{
    // The folder is stored even if it turns out to be unusable, so it is still shown and can serve
    // when auto-save is switched on later. Only the on state is withheld, and problems go to the
    // log without a dialog.
    m_autoSaveDir = dir;
    bool usable = on && !dir.isEmpty();
    if (usable) {
        const QFileInfo folder(dir);
        QString reason;
        if (!folder.isDir()) {
            logMessage(
                LogLevel::Warning,
                QStringLiteral("Auto-save stays off: the folder %1 does not exist").arg(QDir::toNativeSeparators(dir)));
            usable = false;
        } else if (!folderAcceptsFiles(dir, &reason)) {
            logMessage(LogLevel::Warning,
                       QStringLiteral("Auto-save stays off: the folder %1 cannot be written (%2)")
                           .arg(QDir::toNativeSeparators(dir), reason));
            usable = false;
        }
    }
    m_autoSaveEnabled = usable;
    // Both signals go out without comparing old and new values, so the receivers match the model
    // after every profile.
    emit autoSaveDirChanged(m_autoSaveDir);
    emit autoSaveChanged(m_autoSaveEnabled);
}

void TraceExport::autoSaveSweep()
{
    if (!m_autoSaveEnabled || m_autoSaveDir.isEmpty() || m_sweep->measuredSweep().raw.isEmpty())
        return;
    const QDateTime when = m_clock->now();
    const qint64 now = when.toMSecsSinceEpoch();
    // A last save in the future means the clock was set back: due now, or
    // auto-save would stop until the clock caught up.
    if (now - m_lastAutoSaveMs < autoSaveSpacingMs && now >= m_lastAutoSaveMs)
        return;
    // Stamped before the export, so an attempt that yields no file uses up its time slot too.
    m_lastAutoSaveMs = now;

    const MeasuredSweep measured = m_sweep->measuredSweep();
    const QList<SweepPoint> &sweep = measured.corrected;
    if (sweep.isEmpty())
        return;
    const bool twoPort = measured.twoPort;
    // Counts attempts, not successful files, and goes into the file name beside the time.
    ++m_autoSaveCounter;
    const QString path = QDir(m_autoSaveDir).filePath(autoSaveFileName(m_filePrefix, when, m_autoSaveCounter, twoPort));

    const TouchstoneFormat format = formatOf(m_touchstoneFormat);
    // Here the data decides between one-port and two-port files, since nobody is asked. The file
    // name gets the same flag, which keeps extension and content in step.
    const QByteArray bytes = (twoPort ? exportS2p(sweep, referenceImpedance, format, measured.deviceLines, true)
                                      : exportS1p(sweep, referenceImpedance, format, measured.deviceLines))
                                 .toUtf8();
    QString reason;
    if (saveWholeFile(path, bytes, &reason, FileMode::Text)) {
        emit saved(path);
        return;
    }
    // Off before the warning: sweeps go on while it is shown, and one
    // warning is enough.
    m_autoSaveEnabled = false;
    emit autoSaveChanged(false);
    const UiText message = UiText::translated(QStringLiteral("Auto-save failed and is now off: {0} ({1})"),
                                              {QDir::toNativeSeparators(path), reason});
    logMessage(LogLevel::Error, uiTrText(message));
    if (m_prompts)
        m_prompts->warn(UiText::translated(QStringLiteral("Auto-save")), message);
}

// --- Settings profile ---------------------------------------------------------------

void TraceExport::collectProfile(SettingsProfile &p) const
{
    p.tsFormat = touchstoneFormat();
    // A blank prefix is replaced only in the profile; the model's own text stays empty. Loading
    // that profile later therefore fills in the default name.
    const QString prefix = filePrefix().trimmed();
    p.prefix = prefix.isEmpty() ? QStringLiteral("Pelorix") : prefix;
    p.autoSaveOn = autoSaveEnabled();
    p.autoSaveDir = autoSaveDir();
}

void TraceExport::applyProfile(const SettingsProfile &p, bool)
{
    constexpr int lastTouchstoneFormat = 2;
    // A number outside 0 to 2 keeps the current format. Passed on, a 3 would be stored and then
    // written as RI by formatOf.
    if (p.tsFormat >= 0 && p.tsFormat <= lastTouchstoneFormat)
        setTouchstoneFormat(p.tsFormat);
    setFilePrefix(p.prefix);
    // setAutoSave would not do here, as it could open a folder question while a profile is being
    // applied.
    setAutoSaveState(p.autoSaveOn, p.autoSaveDir);
}
