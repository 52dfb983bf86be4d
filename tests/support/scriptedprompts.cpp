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

QString ScriptedPrompts::nextFileName(Kind kind, const QString &title, const QString &path, const QString &filter)
{
    prompts.append({kind, title, QString(), path, filter});
    if (fileNames.isEmpty()) {
        ++missed;
        return QString();
    }
    return fileNames.dequeue();
}

QString ScriptedPrompts::openFileName(const QString &title, const QString &startPath, const QString &filter)
{
    return nextFileName(Kind::OpenFile, title, startPath, filter);
}

QString ScriptedPrompts::saveFileName(const QString &title, const QString &defaultPath, const QString &filter)
{
    return nextFileName(Kind::SaveFile, title, defaultPath, filter);
}

QString ScriptedPrompts::existingDirectory(const QString &title, const QString &startDirectory)
{
    return nextFileName(Kind::Directory, title, startDirectory, QString());
}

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

bool ScriptedPrompts::askYesNo(const QString &title, const QString &text)
{
    prompts.append({Kind::Question, title, text, QString(), QString()});
    if (answers.isEmpty()) {
        ++missed;
        return false;
    }
    return answers.dequeue();
}

void ScriptedPrompts::warn(const QString &title, const QString &text)
{
    prompts.append({Kind::Warning, title, text, QString(), QString()});
}

void ScriptedPrompts::inform(const QString &title, const QString &text)
{
    prompts.append({Kind::Information, title, text, QString(), QString()});
}
