// Lookup rules, placeholder filling and the choice of the interface language.

#include "i18n/translations.h"
#include "i18n/uitr.h"

#include <QSettings>
#include <QTest>

// Checks the path of a text from its source form to the screen: lookup in the current language,
// filling of numbered placeholders, and the choice of that language from a code, a locale list or
// a stored setting. Most tests are tables of rows run through one short function. They share the
// process-wide language id, which cleanup() puts back to English after each row. The settings test
// also writes to QSettings, so initTestCase() has to name the organization and application first.
class TstUiTr : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void lookup_data();
    void lookup();
    void tableBuiltOnce();

    void placeholders_data();
    void placeholders();
    void argumentsAreNotSubstitutedAgain();

    void languageList();
    void languageCode_data();
    void languageCode();
    void languageFromCode_data();
    void languageFromCode();
    void languageFromLocaleList_data();
    void languageFromLocaleList();
    void languageSetting_data();
    void languageSetting();
};

void TstUiTr::initTestCase()
{
    // A QSettings built without arguments finds its store by these two names. They give the
    // settings test a store of its own.
    QCoreApplication::setOrganizationName(QStringLiteral("PelorixTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_uitr"));
}

void TstUiTr::cleanup()
{
    // Without this, a row that sets Chinese or an id outside the table would decide the result of
    // the tests after it.
    setUiLanguageId(0);
}

void TstUiTr::lookup_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("en plain") << 0 << "Stimulus"
                              << "Stimulus";
    QTest::newRow("en keeps mnemonic") << 0 << "&File"
                                       << "&File";
    QTest::newRow("en empty") << 0 << ""
                              << "";
    QTest::newRow("en unknown") << 0 << "no such text"
                                << "no such text";
    // The key is tried first exactly as written, so this entry can carry its own mnemonic, "(&F)".
    QTest::newRow("zh exact key with mnemonic") << 1 << "&File"
                                                << "文件(&F)";
    // "Sto&p" is not a key, so it is tried again as "Stop", which is.
    QTest::newRow("zh retry without &") << 1 << "Sto&p"
                                        << "停止";
    // When the second try fails too, the text comes back as it was given, not with its & signs
    // stripped.
    QTest::newRow("zh & kept when retry fails") << 1 << "Fo&o b&ar"
                                                << "Fo&o b&ar";
    QTest::newRow("zh case counts") << 1 << "stimulus"
                                    << "stimulus";
    // Blanks and line breaks at the ends belong to the key and are not trimmed: the same text
    // without the leading blank, in the next row, is not found.
    QTest::newRow("zh leading blank is part of key") << 1 << " · staged"
                                                     << " · 已暂存";
    QTest::newRow("zh without leading blank") << 1 << "· staged"
                                              << "· staged";
    QTest::newRow("zh trailing blank counts") << 1 << "Sweep "
                                              << "Sweep ";
    QTest::newRow("zh leading line break") << 1 << "\nlast sweep {0} ms"
                                           << "\n上次扫描 {0} ms";
    QTest::newRow("zh without line break") << 1 << "last sweep {0} ms"
                                           << "last sweep {0} ms";
    QTest::newRow("zh empty") << 1 << ""
                              << "";
    // %1 is ordinary text to the lookup; it comes through for a later QString::arg() to fill.
    QTest::newRow("zh %1 kept") << 1 << "Could not write %1."
                                << "无法写入 %1。";
    // The tables need not hold the same keys. A text known to one language only is shown in its
    // source form in another.
    QTest::newRow("zh lacks Orvane-only key") << 1 << "Device calibration is only available on a Orvane"
                                              << "Device calibration is only available on a Orvane";
    QTest::newRow("de lacks zh-only key") << 8 << "Keldor demo"
                                          << "Keldor demo";
    QTest::newRow("de lacks %1 key") << 8 << "Could not write %1."
                                     << "Could not write %1.";
    // Ids outside 0 to 11 have no table, and every text stays as it is, just as in English.
    QTest::newRow("id 12 unchanged") << 12 << "Stimulus"
                                     << "Stimulus";
    QTest::newRow("id -1 unchanged") << -1 << "&File"
                                     << "&File";
    QTest::newRow("id 1000 unchanged") << 1000 << "Sweep"
                                       << "Sweep";
}

void TstUiTr::lookup()
{
    QFETCH(int, language);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    setUiLanguageId(language);
    // The setter keeps the id as given, even -1 or 1000; it is the lookup that has to cope with
    // it.
    QCOMPARE(uiLanguageId(), language);
    QCOMPARE(uiTr(text), expected);
    QCOMPARE(translateText(text), expected);
}

void TstUiTr::tableBuiltOnce()
{
    // Equal addresses show that both calls return the same object and that the table is not built
    // anew for each lookup.
    QCOMPARE(&translationsZh(), &translationsZh());
    QCOMPARE(&uiLanguages(), &uiLanguageTable());
}

void TstUiTr::placeholders_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");

    // Eleven arguments make index 10 necessary, the first with two digits.
    const QStringList eleven = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
    // The template is looked up with its placeholders still in it and filled afterwards. Filling
    // first would give "a.bin (1024 bytes)", which is no key.
    QTest::newRow("zh translated then filled")
        << 1 << "{0} ({1} bytes)" << QStringList{"a.bin", "1024"} << "a.bin（1024 字节）";
    // "Stop" has a Chinese translation, but an argument is shown as given.
    QTest::newRow("arguments are not looked up") << 1 << "Error: {0}" << QStringList{"Stop"} << "错误：Stop";
    QTest::newRow("en unchanged template")
        << 0 << "{0} ({1} bytes)" << QStringList{"a.bin", "1024"} << "a.bin (1024 bytes)";
    QTest::newRow("eleven arguments, {10} beside {1}") << 0 << "{10}-{1}-{0}" << eleven << "k-b-a";
    QTest::newRow("every placeholder") << 0 << "{0}{1}{2}{3}{4}{5}{6}{7}{8}{9}{10}" << eleven << "abcdefghijk";
    QTest::newRow("fewer arguments leave placeholder") << 0 << "{0} {1} {2}" << QStringList{"x", "y"} << "x y {2}";
    // {10} has to be read as one index. With two arguments it is out of range and stays whole,
    // while {1} beside it becomes "y".
    QTest::newRow("{10} with too few arguments") << 0 << "{10}/{1}" << QStringList{"x", "y"} << "{10}/y";
    QTest::newRow("more arguments ignored") << 0 << "{0}" << QStringList{"x", "y", "z"} << "x";
    QTest::newRow("no arguments") << 0 << "{0} left" << QStringList{} << "{0} left";
    QTest::newRow("repeated placeholder") << 0 << "{0}={0}" << QStringList{"v"} << "v=v";
    // {01} is not taken for {1}, although an argument with index 1 exists.
    QTest::newRow("leading zero is no placeholder") << 0 << "{01}{0}" << QStringList{"a", "b"} << "{01}a";
    QTest::newRow("braces without index") << 0 << "{} { {x} {0" << QStringList{"a"} << "{} { {x} {0";
    // Only the inner {0} is a placeholder; the outer braces stay as text, which gives "{a}".
    QTest::newRow("nested brace") << 0 << "{{0}}" << QStringList{"a"} << "{a}";
    QTest::newRow("empty argument") << 0 << "[{0}]" << QStringList{""} << "[]";
    QTest::newRow("zh reordered placeholders") << 1 << "  ·  {0} bad checksum" << QStringList{"3"} << "  ·  校验错 3";
}

void TstUiTr::placeholders()
{
    QFETCH(int, language);
    QFETCH(QString, text);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    setUiLanguageId(language);
    QCOMPARE(uiTrArgs(text, args), expected);
}

// Filling placeholder by placeholder would substitute "{0}" inside the second
// argument again; an argument is shown exactly as given.
void TstUiTr::argumentsAreNotSubstitutedAgain()
{
    // This row and the one with "{1}: {0}" catch both orders of step-by-step filling. Filling {1}
    // first would turn this one into "{0} {0}" and then "a a". Filling {0} first would turn the
    // other into "{1}: {1}" and then "x: x".
    QCOMPARE(uiTrArgs("{0} {1}", {"a", "{0}"}), QStringLiteral("a {0}"));
    QCOMPARE(uiTrArgs("Cannot open {0}", {"report {0}.s1p"}), QStringLiteral("Cannot open report {0}.s1p"));
    QCOMPARE(uiTrArgs("{1}: {0}", {"{1}", "x"}), QStringLiteral("x: {1}"));
    setUiLanguageId(1);
    QCOMPARE(uiTrArgs("Flash failed: {0}", {"bad {0} reply"}), QStringLiteral("烧写失败：bad {0} reply"));
}

void TstUiTr::languageList()
{
    const QList<UiLanguage> &list = uiLanguages();
    const QStringList codes = {"en", "zh", "es", "fr", "pt", "ru", "ja", "ko", "de", "pl", "uk", "nl"};
    const QStringList names = {"English", "中文",   "Español", "Français", "Português",  "Русский",
                               "日本語",  "한국어", "Deutsch", "Polski",   "Українська", "Nederlands"};
    // Checked before the loop because a failed QCOMPARE returns: codes and names hold twelve
    // entries, and at() must not go past them.
    QCOMPARE(list.size(), 12);
    for (int i = 0; i < list.size(); ++i) {
        // An id is also the position in the list.
        QCOMPARE(list.at(i).id, i);
        QCOMPARE(QString::fromLatin1(list.at(i).code), codes.at(i));
        QCOMPARE(QString::fromUtf8(list.at(i).nativeName), names.at(i));
    }
}

void TstUiTr::languageCode_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("code");
    QTest::newRow("0") << 0 << "en";
    QTest::newRow("1") << 1 << "zh";
    QTest::newRow("8") << 8 << "de";
    QTest::newRow("11") << 11 << "nl";
    // Ids outside the table give "en", the code of id 0.
    QTest::newRow("12") << 12 << "en";
    QTest::newRow("-1") << -1 << "en";
}

void TstUiTr::languageCode()
{
    QFETCH(int, id);
    QFETCH(QString, code);
    QCOMPARE(uiLanguageCode(id), code);
}

void TstUiTr::languageFromCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("id");
    QTest::newRow("zh_CN") << "zh_CN" << 1;
    // Blanks around the code are dropped, case does not matter, and only the part before the first
    // "-" or "_" counts: "  DE-de \t" becomes "de", which is 8.
    QTest::newRow("DE-de with blanks") << "  DE-de \t" << 8;
    QTest::newRow("pt-BR") << "pt-BR" << 4;
    QTest::newRow("uk") << "uk" << 10;
    QTest::newRow("zh-hant-tw") << "zh-Hant-TW" << 1;
    QTest::newRow("en-US") << "en-US" << 0;
    // An unknown code gives 0, the same as English, so the result alone does not tell the two
    // apart.
    QTest::newRow("xx") << "xx" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("blanks") << "   " << 0;
    // The part before the hyphen is empty here, so the "de" behind it is not used.
    QTest::newRow("-de") << "-de" << 0;
    QTest::newRow("auto") << "auto" << 0;
    QTest::newRow("nl") << "nl" << 11;
    QTest::newRow("ja_JP.UTF-8") << "ja_JP.UTF-8" << 6;
}

void TstUiTr::languageFromCode()
{
    QFETCH(QString, code);
    QFETCH(int, id);
    QCOMPARE(uiLanguageFromCode(code), id);
}

void TstUiTr::languageFromLocaleList_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<int>("id");
    QTest::newRow("fr-CA") << QStringList{"fr-CA"} << "en_US" << 3;
    // A list with any entry settles the matter; the locale name de_DE is not consulted even though
    // the answer is only English.
    QTest::newRow("en-GB alone") << QStringList{"en-GB"} << "de_DE" << 0;
    // English does not end the search while a later entry names another known language, so de-DE
    // wins with 8.
    QTest::newRow("en-US then de-DE") << QStringList{"en-US", "de-DE"} << "" << 8;
    QTest::newRow("xx-YY ignores locale name") << QStringList{"xx-YY"} << "ko_KR" << 0;
    QTest::newRow("empty list uses locale name") << QStringList{} << "ko_KR" << 7;
    QTest::newRow("empty list, unknown name") << QStringList{} << "C" << 0;
    // "xx" is passed over, then Polish is taken, and Russian is not reached.
    QTest::newRow("first known wins") << QStringList{"xx", "pl-PL", "ru-RU"} << "" << 9;
}

void TstUiTr::languageFromLocaleList()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, localeName);
    QFETCH(int, id);
    QCOMPARE(uiLanguageFromLocaleList(preferred, localeName), id);
}

void TstUiTr::languageSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("id");
    // The answer depends on the machine, so the rows that follow the system compare with this
    // value and not with a fixed id.
    const int system = systemUiLanguage();
    QTest::newRow("absent follows system") << QVariant() << system;
    QTest::newRow("auto follows system") << QVariant("auto") << system;
    // Unlike language codes, the word "auto" must match in case. Other spellings are treated as
    // unknown codes and give English.
    QTest::newRow("Auto is not auto") << QVariant("Auto") << 0;
    QTest::newRow("AUTO is not auto") << QVariant("AUTO") << 0;
    QTest::newRow("de") << QVariant("de") << 8;
    QTest::newRow("zh_CN") << QVariant("zh_CN") << 1;
    QTest::newRow("unknown code") << QVariant("xx") << 0;
    // A stored empty string is not the same as no entry: it gives English, while a missing entry
    // follows the system.
    QTest::newRow("empty") << QVariant("") << 0;
}

void TstUiTr::languageSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(int, id);
    QSettings settings;
    // An invalid QVariant stands for a missing entry. The key has to be removed, or the value of
    // an earlier row would still be found.
    if (stored.isValid())
        settings.setValue(kUiLanguageSettingKey, stored);
    else
        settings.remove(kUiLanguageSettingKey);
    settings.sync();
    // No row expects 5 as a fixed id, so a call that left the language alone would be noticed.
    setUiLanguageId(5);
    QCOMPARE(applyUiLanguageSetting(), id);
    QCOMPARE(uiLanguageId(), id);
    // The same choice given directly as a string must lead to the same language as the stored one.
    if (stored.isValid())
        QCOMPARE(uiLanguageForChoice(stored.toString()), id);
}

QTEST_GUILESS_MAIN(TstUiTr)
#include "tst_uitr.moc"
