// User prompts answered from a script: file and folder answers, colours and
// yes/no answers are queued by the test, and every prompt is recorded as it was
// asked, in the words a user would read (translated at the time it is asked).
// A prompt with no queued answer is cancelled (an empty name, an
// invalid colour, No).
// Single-threaded, like the dialogs it replaces.
#pragma once

#include "workflow/rules/userprompts.h"

#include <QList>
#include <QQueue>
#include <QString>

class ScriptedPrompts : public UserPrompts {
public:
    enum class Kind { OpenFile, SaveFile, Directory, Colour, Question, Warning, Information };

    struct Prompt {
        Kind kind = Kind::Warning;
        QString title;
        QString text;   // the question or message; empty for file choices
        QString path;   // start or default path of a file choice
        QString filter; // empty for folders and messages
    };

    // Answers for openFileName, saveFileName and existingDirectory, in order.
    void queueFileName(const QString &path);
    // Answers for askYesNo, in order.
    void queueAnswer(bool yes);
    // Answers for chooseColour, in order.
    void queueColour(const QColor &colour);

    // Every prompt so far, oldest first; clearAsked forgets them.
    const QList<Prompt> &asked() const;
    void clearAsked();
    // The prompts that found no queued answer.
    int unanswered() const;
    // Queued answers nobody asked for yet.
    int pendingAnswers() const;

    QString openFileName(const UiText &title, const QString &startPath, const QString &filter) override;
    QString saveFileName(const UiText &title, const QString &defaultPath, const QString &filter) override;
    QString existingDirectory(const UiText &title, const QString &startDirectory) override;
    QColor chooseColour(const QColor &initial) override;
    bool askYesNo(const UiText &title, const UiText &text) override;
    void warn(const UiText &title, const UiText &text) override;
    void inform(const UiText &title, const UiText &text) override;

private:
    QString nextFileName(Kind kind, const UiText &title, const QString &path, const QString &filter);

    QQueue<QString> fileNames;
    QQueue<bool> answers;
    QQueue<QColor> colours;
    QList<Prompt> prompts;
    int missed = 0;
};
