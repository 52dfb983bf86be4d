/*
 * Supplies the Ukrainian table, which language id 10 selects.
 */
#include "i18n/translations.h"

const TranslationTable& translationsUk()
{
    // filled in separately
    static const TranslationTable table = buildTranslationTable({
    });
    return table;
}
