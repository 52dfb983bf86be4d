#pragma once
// Interface-language lookup: the English text is the key, one in-memory table
// per language, "{n}" placeholders filled after translation. GUI thread only
// (the tables and the language list are built thread-safely on first use).

#include <QList>
#include <QString>
#include <QStringList>

// One of the twelve interface languages, as the language combo boxes list them.
struct UiLanguage {
    int id = 0;
    const char *code = "";       // two-letter code, ASCII
    const char *nativeName = ""; // the language's own name, UTF-8, never translated
};

// The settings value that holds the user's language choice, and the choice
// that follows the operating system.
inline constexpr char kUiLanguageSettingKey[] = "ui/lang";
inline constexpr char kUiLanguageAuto[] = "auto";

// The text in the current interface language; texts without a translation
// come back as they are.
QString uiTr(const QString &english);
// uiTr of the template with "{0}", "{1}", ... replaced by the arguments.
// Arguments are inserted as they are and never looked at again.
QString uiTrArgs(const QString &englishTemplate, const QStringList &args);
// The lookup behind uiTr, also used by the retranslation walk.
QString translateText(const QString &english);

// The twelve languages in combo-box order; uiLanguages returns the same list.
const QList<UiLanguage> &uiLanguageTable();
const QList<UiLanguage> &uiLanguages();

int uiLanguageId();
// Only stores the id; open windows change once retranslateWidgets runs over them.
void setUiLanguageId(int id);
// The code of a language id, "en" for ids outside the list.
QString uiLanguageCode(int id);
// The id of a language code or locale name (de, de_DE, pt-BR, zh-Hant-TW); 0 when unknown.
int uiLanguageFromCode(const QString &codeOrLocale);

// The first known language of a preferred-language list such as
// QLocale::uiLanguages() gives (English entries do not end the search); the
// locale name is consulted only when the list is empty.
int uiLanguageFromLocaleList(const QStringList &preferredLanguages, const QString &localeName);
// uiLanguageFromLocaleList over the system locale.
int systemUiLanguage();

// The id for a stored choice: exactly "auto" follows the system, anything
// else is read as a language code.
int uiLanguageForChoice(const QString &choice);
// Reads "ui/lang" (default "auto") from the application settings, makes the
// language current and returns its id. Called at start-up before any window exists.
int applyUiLanguageSetting();
