/*
 * Looks up interface texts by their English wording in the table of the current language, held in
 * one global id. Every lookup goes through translateText, which falls back to the English it was
 * given; uiTrArgs then fills the placeholders. The remaining functions turn a stored choice, a
 * language code or the system's preferences into an id. applyUiLanguageSetting joins these steps
 * and stores the result, and until an id is set, texts stay English.
 */
#include "i18n/uitr.h"

#include "i18n/translations.h"

#include <QLocale>
#include <QSettings>

namespace {

// Far above any placeholder a text uses; stops the index from overflowing.
constexpr qint64 kMaxPlaceholderIndex = 1000000;

// Written only on the GUI thread between lookups, as every caller lives there.
int g_languageId = 0;

// A static object, because tableFor returns a reference that has to outlive the call.
const TranslationTable &emptyTable()
{
    static const TranslationTable table;
    return table;
}

// Ids 1..11 build their table on first use only; English needs none.
const TranslationTable &tableFor(int id)
{
    // The cases must agree with the ids in uiLanguageTable; an id without a case gets the empty
    // table, so its texts stay English.
    switch (id) {
    case 1:
        return translationsZh();
    case 2:
        return translationsEs();
    case 3:
        return translationsFr();
    case 4:
        return translationsPt();
    case 5:
        return translationsRu();
    case 6:
        return translationsJa();
    case 7:
        return translationsKo();
    case 8:
        return translationsDe();
    case 9:
        return translationsPl();
    case 10:
        return translationsUk();
    case 11:
        return translationsNl();
    default:
        return emptyTable();
    }
}

// Reads "{n}" at text[pos] (n decimal without leading zeros); returns the
// index and sets *length, or -1 when no placeholder starts there.
int placeholderAt(const QString &text, qsizetype pos, qsizetype *length)
{
    const qsizetype size = text.size();
    qsizetype i = pos + 1;
    const auto isDigit = [&](qsizetype at) {
        return at < size && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9');
    };
    if (!isDigit(i))
        return -1;
    // A leading zero is accepted only as the whole number: "{0}" passes, "{01}" does not.
    if (text.at(i) == QLatin1Char('0') && i + 1 < size && text.at(i + 1) != QLatin1Char('}'))
        return -1;
    qint64 index = 0;
    while (isDigit(i)) {
        index = index * 10 + (text.at(i).unicode() - '0');
        // Checked after every digit, so the value stays small enough for the next multiplication
        // and for the int returned.
        if (index > kMaxPlaceholderIndex)
            return -1;
        ++i;
    }
    if (i >= size || text.at(i) != QLatin1Char('}'))
        return -1;
    *length = i - pos + 1;
    // For "{12}" at position 0, i stops at 3 on the closing brace, giving length 4 and index 12.
    return int(index);
}

} // namespace

QString translateText(const QString &english)
{
    // English needs no lookup, as the key is itself the text to show.
    if (g_languageId == 0)
        return english;
    const TranslationTable &table = tableFor(g_languageId);
    auto it = table.constFind(english);
    if (it != table.constEnd())
        return it.value();
    // The exact text is tried first, then the text without '&', so "&Open" can use the entry for
    // "Open". Such a hit returns the table's text as it is, and the original '&' is not put back.
    if (english.contains(QLatin1Char('&'))) {
        QString bare = english;
        bare.remove(QLatin1Char('&'));
        it = table.constFind(bare);
        if (it != table.constEnd())
            return it.value();
    }
    return english;
}

QString uiTr(const QString &english)
{
    return translateText(english);
}

QString uiTrArgs(const QString &englishTemplate, const QStringList &args)
{
    const QString text = translateText(englishTemplate);
    // Without arguments any "{0}" in the text stays visible.
    if (args.isEmpty())
        return text;
    // One pass over the translated template: an argument that happens to hold
    // "{0}" (a file name, a device reply) is shown as it is.
    QString result;
    result.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype brace = text.indexOf(QLatin1Char('{'), pos);
        if (brace < 0) {
            result += QStringView(text).mid(pos);
            break;
        }
        result += QStringView(text).mid(pos, brace - pos);
        qsizetype length = 0;
        const int index = placeholderAt(text, brace, &length);
        // Translations may reorder or repeat placeholders, since each picks its argument by
        // number. "{1}: {0}" with "a" and "b" gives "b: a".
        if (index >= 0 && index < args.size()) {
            result += args.at(index);
            pos = brace + length;
        } else {
            // Only the brace is copied and scanning resumes right behind it, so "{5}" with two
            // arguments is shown unchanged, and "{{0}" with "x" gives "{x".
            result += QLatin1Char('{');
            pos = brace + 1;
        }
    }
    return result;
}

const QList<UiLanguage> &uiLanguageTable()
{
    // A new language needs a row here and a matching case in tableFor.
    static const QList<UiLanguage> languages = {
        {0, "en", "English"},   {1, "zh", "中文"},    {2, "es", "Español"},     {3, "fr", "Français"},
        {4, "pt", "Português"}, {5, "ru", "Русский"}, {6, "ja", "日本語"},      {7, "ko", "한국어"},
        {8, "de", "Deutsch"},   {9, "pl", "Polski"},  {10, "uk", "Українська"}, {11, "nl", "Nederlands"},
    };
    return languages;
}

const QList<UiLanguage> &uiLanguages()
{
    return uiLanguageTable();
}

int uiLanguageId()
{
    return g_languageId;
}

void setUiLanguageId(int id)
{
    // The id is not checked; one outside the list makes lookups return English.
    g_languageId = id;
}

QString uiLanguageCode(int id)
{
    for (const UiLanguage &language : uiLanguageTable()) {
        if (language.id == id)
            return QString::fromLatin1(language.code);
    }
    return QStringLiteral("en");
}

int uiLanguageFromCode(const QString &codeOrLocale)
{
    // Brings codes and locale names to one form: " de_DE " becomes "de-de", whose first section
    // "de" gives id 8. Just that first section is compared, so region and script play no part.
    QString cleaned = codeOrLocale.trimmed().toLower();
    cleaned.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (cleaned.isEmpty())
        return 0;
    const QString first = cleaned.section(QLatin1Char('-'), 0, 0);
    for (const UiLanguage &language : uiLanguageTable()) {
        if (first == QLatin1String(language.code))
            return language.id;
    }
    // The same value as English, so callers cannot tell an unknown code from "en".
    return 0;
}

int uiLanguageFromLocaleList(const QStringList &preferredLanguages, const QString &localeName)
{
    if (preferredLanguages.isEmpty())
        return uiLanguageFromCode(localeName);
    for (const QString &entry : preferredLanguages) {
        const int id = uiLanguageFromCode(entry);
        // English and unknown entries both give 0 and are passed over: "en-US" followed by "de-DE"
        // yields 8.
        if (id != 0)
            return id;
    }
    // A list with no match ends in English, whatever localeName says.
    return 0;
}

int systemUiLanguage()
{
    const QLocale system = QLocale::system();
    return uiLanguageFromLocaleList(system.uiLanguages(), system.name());
}

int uiLanguageForChoice(const QString &choice)
{
    // Exact comparison: "Auto" is not the automatic choice.
    if (choice == QLatin1String(kUiLanguageAuto))
        return systemUiLanguage();
    // An empty or unknown choice, "Auto" included, ends up as English.
    return uiLanguageFromCode(choice);
}

int applyUiLanguageSetting()
{
    // A default QSettings relies on the organisation and application names, which must be set
    // before this call.
    const QString choice =
        QSettings().value(QLatin1String(kUiLanguageSettingKey), QLatin1String(kUiLanguageAuto)).toString();
    const int id = uiLanguageForChoice(choice);
    setUiLanguageId(id);
    return id;
}
