// The language choice offered in the header bar and on the Files page:
// "Auto" (the system's language) and the twelve languages by their own names.
// GUI thread.
#pragma once

class QComboBox;

// Refills the combo without emitting a change and selects nothing; null does
// nothing. The native names are never translated ("noTranslate"); the "Auto"
// item is translated here and by setUiLanguage.
void populateLanguageCombo(QComboBox *combo);
