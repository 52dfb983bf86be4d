/*
 * Holds the kit in use and replaces it through four routes: field edits, the built-in kit, an
 * imported file, or a kit handed over by a loaded calibration. Reset and import set the kit, emit
 * kitReplaced and then run the field-edit path, which emits kitLabelChanged and kitEdited. A
 * loaded kit is set without signals and announced separately. Import changes nothing until the
 * file has been read, parsed and range-checked.
 */
#include "workflow/models/calkiteditor.h"

#include "calibration/calkitjson.h"
#include "core/boundedread.h"
#include "core/logsink.h"
#include "core/wholefile.h"
#include "i18n/uitr.h"
#include "workflow/rules/userprompts.h"

CalKitEditor::CalKitEditor(QObject *parent) : QObject(parent), m_kit(CalKit::ideal())
{
}

QString CalKitEditor::labelText() const
{
    return QStringLiteral("Coefficients: %1").arg(m_kit.name);
}

// Leaves out kitEdited, unlike reset and import: a caller that used replaceKit has to trigger any
// new solving itself.
void CalKitEditor::announceReplaced()
{
    emit kitReplaced();
    emit kitLabelChanged();
}

void CalKitEditor::onKitChanged(const KitFieldValues &values, bool loadCapFirst)
{
    m_kit = kitFromFields(m_kit, values, loadCapFirst);
    // An edited built-in kit is no longer that kit; an imported one keeps its name.
    if (m_kit.name.isEmpty() || m_kit.name == QLatin1String("Ideal") || m_kit.name == QLatin1String("Generic SMA"))
        m_kit.name = QStringLiteral("Custom");
    emit kitLabelChanged();
    emit kitEdited();
}

void CalKitEditor::resetIdealKit()
{
    m_kit = CalKit::ideal();
    emit kitReplaced();
    // Passing the kit's own values back through the edit path is what sends kitLabelChanged and
    // kitEdited.
    onKitChanged(kitFieldValues(m_kit), m_kit.load.Cfirst);
}

void CalKitEditor::importKit()
{
    const UiText title = UiText::translated(QStringLiteral("Import coefficients"));
    const QString path = m_prompts
        ? m_prompts->openFileName(title, QString(), QStringLiteral("Keldor calkit (*.calkit *.json)"))
        : QString();
    // Past this point m_prompts is known to be set, because without prompts the path is empty. The
    // unchecked warn calls below rely on that.
    if (path.isEmpty())
        return;
    QByteArray bytes;
    QString error;
    bool tooLarge = false;
    if (!readFileWithinBound(path, &bytes, &error, &tooLarge)) {
        // Only an oversized file brings up a dialog; other read failures go to the status text.
        if (tooLarge)
            m_prompts->warn(title, UiText::verbatim(error));
        else
            emit statusText(UiText::translated(QStringLiteral("Cannot open {0}"), {path}));
        return;
    }
    const QString text = QString::fromUtf8(bytes);
    CalKit single;
    CalKit male;
    CalKit female;
    bool pair = false;
    if (!importCalKitJson(text, &single, &male, &female, &pair, &error)) {
        m_prompts->warn(title, UiText::verbatim(error));
        return;
    }
    CalKit kit = single;
    // A file with a pair leaves the choice to the user; answering no takes the male standards.
    if (pair) {
        const bool useFemale =
            m_prompts->askYesNo(UiText::translated(QStringLiteral("Import coefficients")),
                                UiText::translated(QStringLiteral(
                                    "This kit has separate male and female standards.\nUse the female standards?")));
        kit = useFemale ? female : male;
    }
    // Held to the fields' limits: a load of 0 or -50 ohm, or a value beyond
    // what a field shows, would solve to a calibration that is wrong.
    const int bad = kitFieldOutOfRange(kitFieldValues(kit));
    // The result is the index of an offending field, negative when the values fit. The same index
    // picks the label, value and minimum for the message, while the maximum is one limit shared by
    // the fields.
    if (bad >= 0) {
        const UiText message = UiText::translated(
            QStringLiteral("The kit value {0} = {1} is outside {2} to {3}; the kit is not imported."),
            QList<UiText>{UiText::translated(kitFieldLabels().at(bad)),
                          UiText::verbatim(QString::number(kitFieldValues(kit)[size_t(bad)], 'g', 6)),
                          UiText::verbatim(QString::number(kitFieldMinimum(bad), 'g', 6)),
                          UiText::verbatim(QString::number(kitFieldMaximum, 'g', 6))});
        logMessage(LogLevel::Warning, uiTrText(message));
        m_prompts->warn(title, message);
        return;
    }
    if (kit.name.isEmpty())
        kit.name = QStringLiteral("Imported kit");
    // The current kit is given up only here, so a cancelled or refused import leaves it untouched.
    m_kit = kit;
    emit kitReplaced();
    onKitChanged(kitFieldValues(m_kit), m_kit.load.Cfirst);
}

void CalKitEditor::exportKit()
{
    if (m_kit.name.isEmpty())
        m_kit.name = QStringLiteral("Custom");
    const UiText title = UiText::translated(QStringLiteral("Export coefficients"));
    const QString path = m_prompts ? m_prompts->saveFileName(title, QStringLiteral("Pelorix-coeffs.calkit"),
                                                             QStringLiteral("Keldor calkit (*.calkit)"))
                                   : QString();
    if (path.isEmpty())
        return;
    QString error;
    if (saveWholeFile(path, exportCalKitJson(m_kit).toUtf8(), &error, FileMode::Text)) {
        logMessage(LogLevel::Info, QStringLiteral("Saved to %1").arg(path));
        return;
    }
    logMessage(LogLevel::Error, QStringLiteral("Export coefficients failed: %1 (%2)").arg(path, error));
    m_prompts->warn(title, UiText::verbatim(error));
}
