/*
 * Supplies the Polish table, which language id 9 selects.
 */
#include "i18n/translations.h"

const TranslationTable& translationsPl()
{
    // filled in separately
    static const TranslationTable table = buildTranslationTable({
    });
    return table;
}
