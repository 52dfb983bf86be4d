/*
 * Answers prompts from three first-in, first-out queues, one each for paths, colours and yes/no. A
 * prompt is first recorded and then takes the head of its queue; with an empty queue it counts as
 * missed and returns the cancelled value.
 */
#include "tests/support/scriptedprompts.h"

void ScriptedPrompts::queueFileName(const QString &path)
{
    fileNames.enqueue(path);
}

void ScriptedPrompts::queueAnswer(bool yes)
{
    answers.enqueue(yes);
}

void ScriptedPrompts::queueColour(const QColor &colour)
{
    colours.enqueue(colour);
}

const QList<ScriptedPrompts::Prompt> &ScriptedPrompts::asked() const
{
    return prompts;
}

// Resets the record and the missed count only; answers still queued stay for later prompts.
void ScriptedPrompts::clearAsked()
{
    prompts.clear();
    missed = 0;
}

int ScriptedPrompts::unanswered() const
{
    return missed;
}

int ScriptedPrompts::pendingAnswers() const
{
    return int(fileNames.size() + answers.size() + colours.size());
}

// Open, save and folder prompts share one queue, so answers must be queued in the order the
// prompts come, whatever their kind.
QString ScriptedPrompts::nextFileName(Kind kind, const UiText &title, const QString &path, const QString &filter)
{
    prompts.append({kind, uiTrText(title), QString(), path, filter});
    if (fileNames.isEmpty()) {
        ++missed;
        return QString();
    }
    return fileNames.dequeue();
}

QString ScriptedPrompts::openFileName(const UiText &title, const QString &startPath, const QString &filter)
{
    return nextFileName(Kind::OpenFile, title, startPath, filter);
}

QString ScriptedPrompts::saveFileName(const UiText &title, const QString &defaultPath, const QString &filter)
{
    return nextFileName(Kind::SaveFile, title, defaultPath, filter);
}

QString ScriptedPrompts::existingDirectory(const UiText &title, const QString &startDirectory)
{
    return nextFileName(Kind::Directory, title, startDirectory, QString());
}

// QColor::name() gives the form #rrggbb, so the recorded text leaves out any alpha.
QColor ScriptedPrompts::chooseColour(const QColor &initial)
{
    // The initial colour is kept as the prompt's text.
    prompts.append({Kind::Colour, QString(), initial.name(), QString(), QString()});
    if (colours.isEmpty()) {
        ++missed;
        return QColor();
    }
    return colours.dequeue();
}

bool ScriptedPrompts::askYesNo(const UiText &title, const UiText &text)
{
    prompts.append({Kind::Question, uiTrText(title), uiTrText(text), QString(), QString()});
    if (answers.isEmpty()) {
        // Sets a missing answer apart from a queued No, as both return false.
        ++missed;
        return false;
    }
    return answers.dequeue();
}

// A message needs no answer, so it never adds to the missed count.
void ScriptedPrompts::warn(const UiText &title, const UiText &text)
{
    prompts.append({Kind::Warning, uiTrText(title), uiTrText(text), QString(), QString()});
}

void ScriptedPrompts::inform(const UiText &title, const UiText &text)
{
    prompts.append({Kind::Information, uiTrText(title), uiTrText(text), QString(), QString()});
}
