/*
 * Replaces a text file as a whole: the target changes only on commit, so a failed open or write
 * leaves the old file in place.
 */
#include "workflow/atomictextfile.h"

#include "workflow/userprompts.h"

#include <QSaveFile>

bool writeTextFileAtomically(UserPrompts *prompts, const QString &path, const QString &text, const QString &title)
{
    QSaveFile file(path);
    auto fail = [&] {
        // Read before cancelWriting, so the warning shows the error that caused the failure.
        const QString error = file.errorString();
        file.cancelWriting();
        if (prompts)
            prompts->warn(title, error);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return fail();
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size())
        return fail();
    if (!file.commit()) {
        if (prompts)
            prompts->warn(title, file.errorString());
        return false;
    }
    return true;
}
