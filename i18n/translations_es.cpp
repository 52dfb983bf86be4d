/*
 * Supplies the Spanish table, which language id 2 selects.
 */
#include "i18n/translations.h"

const TranslationTable& translationsEs()
{
    static const TranslationTable table = buildTranslationTable({
    });
    return table;
}
