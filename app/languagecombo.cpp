#include "app/languagecombo.h"

#include "i18n/retranslate.h"
#include "i18n/uitr.h"

#include <QComboBox>

void populateLanguageCombo(QComboBox *combo)
{
    if (!combo)
        return;
    const bool wasBlocked = combo->blockSignals(true);
    combo->clear();
    // The walk would take "English" for a text to translate; item 0 is put
    // right by the language switch itself.
    combo->setProperty(kNoTranslateProperty, true);
    combo->addItem(uiTr(QStringLiteral("Auto")), QString::fromLatin1(kUiLanguageAuto));
    for (const UiLanguage &language : uiLanguageTable())
        combo->addItem(QString::fromUtf8(language.nativeName), QString::fromLatin1(language.code));
    combo->blockSignals(wasBlocked);
}
