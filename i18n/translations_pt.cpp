/*
 * Supplies the Portuguese table, which language id 4 selects.
 */
#include "i18n/translations.h"

const TranslationTable& translationsPt()
{
    static const TranslationTable table = buildTranslationTable({
    });
    return table;
}
