/*
 * Supplies the Korean table, which language id 7 selects.
 */
#include "i18n/translations.h"

const TranslationTable& translationsKo()
{
    // filled in separately
    static const TranslationTable table = buildTranslationTable({
    });
    return table;
}
