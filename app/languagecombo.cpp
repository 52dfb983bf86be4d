#include "app/languagecombo.h"

#include "i18n/retranslate.h"
#include "i18n/uitr.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStyleOptionComboBox>
#include <QtMath>

namespace {

// Scripts the interface font itself holds; other text is drawn from fallback
// fonts, which are loaded the first time they are measured or drawn.
bool inInterfaceFont(const QString &text)
{
    for (const uint ucs4 : text.toUcs4()) {
        switch (QChar::script(char32_t(ucs4))) {
        case QChar::Script_Common:
        case QChar::Script_Inherited:
        case QChar::Script_Latin:
        case QChar::Script_Greek:
        case QChar::Script_Cyrillic:
            break;
        default:
            return false;
        }
    }
    return true;
}

int textWidth(const QFontMetrics &metrics, const QString &text)
{
    if (inInterfaceFont(text))
        return metrics.boundingRect(text).width();
    // Full-width characters are one em wide, less than a line height.
    return int(text.toUcs4().size()) * metrics.height();
}

} // namespace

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

QSize LanguageCombo::sizeHint() const
{
    // QComboBox's measure of a combo sized to its items, without icons.
    bool plain = sizeAdjustPolicy() == AdjustToContents && count() > 0 && placeholderText().isEmpty();
    QStringList texts;
    for (int i = 0; plain && i < count(); ++i) {
        plain = itemIcon(i).isNull();
        texts.append(itemText(i));
    }
    if (!plain)
        return QComboBox::sizeHint();
    if (m_sizeHint.isValid() && texts == m_measuredTexts)
        return m_sizeHint;

    // The widest text, at least the minimum contents length, one line high,
    // then the style's frame and arrow around it.
    const QFontMetrics metrics = fontMetrics();
    int width = 0;
    for (const QString &text : qAsConst(texts))
        width = qMax(width, textWidth(metrics, text));
    if (minimumContentsLength() > 0)
        width = qMax(width, minimumContentsLength() * metrics.horizontalAdvance(QLatin1Char('X')));
    const int height = qMax(qCeil(QFontMetricsF(metrics).height()), 14) + 2;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    m_sizeHint = style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(width, height), this);
    m_measuredTexts = texts;
    return m_sizeHint;
}

void LanguageCombo::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_sizeHint = QSize();
    QComboBox::changeEvent(event);
}

void retranslateLanguageCombo(QComboBox *combo)
{
    if (!combo || combo->count() == 0)
        return;
    const QSignalBlocker block(combo);
    combo->setItemText(0, uiTr(QStringLiteral("Auto")));
}

void selectComboData(QComboBox *combo, const QString &key)
{
    if (!combo)
        return;
    const int index = combo->findData(key, Qt::UserRole, Qt::MatchFixedString);
    if (index < 0 || index == combo->currentIndex())
        return;
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index);
}
