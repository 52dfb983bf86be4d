/*
 * Supplies the Dutch table, which language id 11 selects.
 */
#include "i18n/translations.h"

const TranslationTable& translationsNl()
{
    // filled in separately
    static const TranslationTable table = buildTranslationTable({
    });
    return table;
}
