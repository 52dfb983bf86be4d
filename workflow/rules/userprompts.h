// What the window's models ask of the user: a file or folder to use, a
// colour, a yes/no question, a warning or a notice. The program answers through dialogs; tests
// script the answers. GUI thread only; every call returns once answered.
// Titles and texts come as records and are translated by whoever shows them;
// paths and file filters are shown as they are.
#pragma once

#include "i18n/uitext.h"

#include <QColor>
#include <QString>

class UserPrompts {
public:
    virtual ~UserPrompts() = default;

    // A file to read. `startPath` may be empty (the dialog's own folder);
    // `filter` is a dialog filter such as "JSON (*.json)" or several joined
    // by ";;". Empty when cancelled.
    virtual QString openFileName(const UiText &title, const QString &startPath, const QString &filter) = 0;
    // A file to write; `defaultPath` may be a bare name. Empty when cancelled.
    virtual QString saveFileName(const UiText &title, const QString &defaultPath, const QString &filter) = 0;
    // An existing folder; only folders are shown. Empty when cancelled.
    virtual QString existingDirectory(const UiText &title, const QString &startDirectory) = 0;
    // A colour, starting from `initial`; an invalid colour when cancelled.
    virtual QColor chooseColour(const QColor &initial) = 0;
    // Yes and No, neither the default; true only for Yes.
    virtual bool askYesNo(const UiText &title, const UiText &text) = 0;
    // A warning with one Ok button.
    virtual void warn(const UiText &title, const UiText &text) = 0;
    // A notice with one Ok button.
    virtual void inform(const UiText &title, const UiText &text) = 0;
};
