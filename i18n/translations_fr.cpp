/*
 * Supplies the French table, which language id 3 selects.
 */
#include "i18n/translations.h"

const TranslationTable& translationsFr()
{
    static const TranslationTable table = buildTranslationTable({
    });
    return table;
}
