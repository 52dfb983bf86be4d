/*
 * Turns a list of UTF-8 literal pairs into the hash that text lookups search by English key.
 */
#include "i18n/translations.h"

TranslationTable buildTranslationTable(std::initializer_list<TranslationPair> pairs)
{
    TranslationTable table;
    table.reserve(qsizetype(pairs.size()));
    for (const TranslationPair &pair : pairs)
        table.insert(QString::fromUtf8(pair.english), QString::fromUtf8(pair.translation));
    return table;
}
