// The user prompts as the program shows them: Qt's file, colour and message
// dialogs, modal over the parent widget. Titles and texts are translated as
// each dialog opens, in the language of that moment. GUI thread only.
#pragma once

#include "workflow/rules/userprompts.h"

#include <QPointer>
#include <QWidget>

class QtUserPrompts : public UserPrompts {
public:
    // The dialogs open over `parent` (centred on it, modal to its window);
    // a null or destroyed parent gives application-modal dialogs.
    explicit QtUserPrompts(QWidget *parent = nullptr);

    void setParentWidget(QWidget *parent);
    QWidget *parentWidget() const;

    QString openFileName(const UiText &title, const QString &startPath, const QString &filter) override;
    QString saveFileName(const UiText &title, const QString &defaultPath, const QString &filter) override;
    QString existingDirectory(const UiText &title, const QString &startDirectory) override;
    QColor chooseColour(const QColor &initial) override;
    bool askYesNo(const UiText &title, const UiText &text) override;
    void warn(const UiText &title, const UiText &text) override;
    void inform(const UiText &title, const UiText &text) override;

private:
    QPointer<QWidget> parent;
};
