/*
 * Supplies the Japanese table, which language id 6 selects.
 */
#include "i18n/translations.h"

const TranslationTable& translationsJa()
{
    // filled in separately
    static const TranslationTable table = buildTranslationTable({
    });
    return table;
}
