/*
 * Supplies the Russian table, which language id 5 selects.
 */
#include "i18n/translations.h"

const TranslationTable& translationsRu()
{
    // filled in separately
    static const TranslationTable table = buildTranslationTable({
    });
    return table;
}
