// The language choice offered in the header bar and on the Files page:
// "Auto" (the system's language) and the twelve languages by their own names.
// GUI thread.
#pragma once

#include <QComboBox>
#include <QStringList>

class QFontMetrics;

// Refills the combo without emitting a change and selects nothing; null does
// nothing. The native names are never translated ("noTranslate"); the "Auto"
// item is translated here and by retranslateLanguageCombo.
void populateLanguageCombo(QComboBox *combo);
// The "Auto" item in the language in force, without a change signal; null
// or an empty combo does nothing.
void retranslateLanguageCombo(QComboBox *combo);
// Selects the item whose data is `key` (in any case: "DE" from older settings
// shows "Deutsch") without a change signal; null or an unknown key does
// nothing.
void selectComboData(QComboBox *combo, const QString &key);

// The header's language choice. Sized to its contents, it measures its items
// as QComboBox does, but without loading the fallback fonts of the Chinese,
// Japanese and Korean names (that was a tenth of the start-up): their
// characters are full-width, at most one line height each, and the Latin and
// Cyrillic names, measured, are the wider ones, so the width is the one
// QComboBox gives. The fonts load when the names are drawn.
// No Q_OBJECT: style sheets and code see a QComboBox.
class LanguageCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    mutable QSize m_sizeHint;
    mutable QStringList m_measuredTexts;
};
