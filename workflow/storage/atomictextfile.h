// Writing a text file so that a failed write never leaves a half-written
// file: the text goes to a temporary file that replaces the target only once
// every byte is written. GUI thread (a failure is shown as a warning).
#pragma once

#include "i18n/uitext.h"

#include <QString>

class UserPrompts;

// Writes `text` as UTF-8 (platform line ends) to `path`. Any failure shows one
// warning titled `title` with the file's error text (when prompts are given),
// leaves an existing file as it was and returns false.
bool writeTextFileAtomically(UserPrompts *prompts, const QString &path, const QString &text, const UiText &title);
