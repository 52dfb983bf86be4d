/*
 * Passes the UTF-8 bytes to saveWholeFile and, when that fails and prompts were given, shows its
 * error text unchanged.
 */
#include "workflow/storage/atomictextfile.h"

#include "core/wholefile.h"
#include "workflow/rules/userprompts.h"

bool writeTextFileAtomically(UserPrompts *prompts, const QString &path, const QString &text, const UiText &title)
{
    QString error;
    if (saveWholeFile(path, text.toUtf8(), &error, FileMode::Text))
        return true;
    if (prompts)
        prompts->warn(title, UiText::verbatim(error));
    return false;
}
