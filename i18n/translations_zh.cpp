/*
 * Supplies the Chinese table, which language id 1 selects.
 */
#include "i18n/translations.h"

const TranslationTable& translationsZh()
{
    static const TranslationTable table = buildTranslationTable({
    });
    return table;
}
