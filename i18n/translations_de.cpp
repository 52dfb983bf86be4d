/*
 * Supplies the German table, which language id 8 selects.
 */
#include "i18n/translations.h"

const TranslationTable& translationsDe()
{
    static const TranslationTable table = buildTranslationTable({
    });
    return table;
}
