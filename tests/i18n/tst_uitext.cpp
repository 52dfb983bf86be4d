// Texts kept as records: what each kind shows in a language, and when two
// records are the same.

#include "i18n/uitext.h"
#include "i18n/uitr.h"

#include <QTest>

namespace {
// Language ids count from 0 in the order en, zh, es, fr, pt, ru, ja, ko, de, which makes German 8.
// Both constants have to follow that order.
constexpr int kEnglish = 0;
constexpr int kGerman = 8;
} // namespace

// Builds UiText records from translated, verbatim and joined pieces, and checks what uiTrText()
// makes of them in the current language. The two data-driven tests run once for each row, the
// others once. Sameness is tested apart from the shown text, because two records may show the same
// letters and still differ.
class TstUiText : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after each test function and each data row. The language is shared by the
    // whole process, so a German row would otherwise still be in force for the next test.
    void cleanup() { setUiLanguageId(kEnglish); }

    void shown_data();
    void shown();
    void followsTheLanguage();
    void emptiness_data();
    void emptiness();
    void sameness();
    void carriedThroughAVariant();
};

void TstUiText::shown_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<UiText>("text");
    QTest::addColumn<QString>("expected");

    // A plain string given as an argument counts as verbatim. It stays "Not connected" in German
    // although that text has a translation, as the record below shows.
    const UiText cannotOpen = UiText::translated(QStringLiteral("Cannot open {0}"), {QStringLiteral("Not connected")});
    const UiText error =
        UiText::translated(QStringLiteral("Error: {0}"), {UiText::translated(QStringLiteral("Not connected"))});
    // Three parts give two separators. Only the first two parts are open to translation; the
    // version text is verbatim.
    const UiText joined =
        UiText::joined({UiText::translated(QStringLiteral("Simulator")),
                        UiText::translated(QStringLiteral("Disconnected")), UiText::verbatim(QStringLiteral("fw 1.2"))},
                       QStringLiteral("  \u00B7  "));

    QTest::newRow("en empty") << kEnglish << UiText() << QString();
    QTest::newRow("en plain") << kEnglish << UiText::translated(QStringLiteral("Disconnected")) << "Disconnected";
    QTest::newRow("de plain") << kGerman << UiText::translated(QStringLiteral("Disconnected")) << "Getrennt";
    // A lookup that finds nothing falls back to the source text, so a missing translation never
    // shows as blank.
    QTest::newRow("de without a translation")
        << kGerman << UiText::translated(QStringLiteral("no such text")) << "no such text";
    QTest::newRow("de verbatim is never looked up")
        << kGerman << UiText::verbatim(QStringLiteral("Disconnected")) << "Disconnected";
    QTest::newRow("de verbatim argument") << kGerman << cannotOpen << "Not connected kann nicht geöffnet werden";
    QTest::newRow("en translated argument") << kEnglish << error << "Error: Not connected";
    QTest::newRow("de translated argument") << kGerman << error << "Fehler: Nicht verbunden";
    // The argument brings its own "{0}" into the result. It has to stay there and not be filled
    // again.
    QTest::newRow("de argument holding a placeholder")
        << kGerman << UiText::translated(QStringLiteral("Error: {0}"), {QStringLiteral("{0}")}) << "Fehler: {0}";
    QTest::newRow("de missing argument stays")
        << kGerman << UiText::translated(QStringLiteral("Error: {0}")) << "Fehler: {0}";
    QTest::newRow("en join") << kEnglish << joined << "Simulator  \u00B7  Disconnected  \u00B7  fw 1.2";
    QTest::newRow("de join") << kGerman << joined << "Simulator  \u00B7  Getrennt  \u00B7  fw 1.2";
    // With a single part there is nothing to separate, so " / " does not appear.
    QTest::newRow("de join of one part") << kGerman
                                         << UiText::joined({UiText::translated(QStringLiteral("Disconnected"))},
                                                           QStringLiteral(" / "))
                                         << "Getrennt";
    // The joined record is itself the argument: its parts are translated one by one, then the
    // whole takes the place of {0}.
    QTest::newRow("de join inside an argument")
        << kGerman << UiText::translated(QStringLiteral("Error: {0}"), QList<UiText>{joined})
        << "Fehler: Simulator  \u00B7  Getrennt  \u00B7  fw 1.2";
}

void TstUiText::shown()
{
    QFETCH(int, language);
    QFETCH(UiText, text);
    QFETCH(QString, expected);
    setUiLanguageId(language);
    QCOMPARE(uiTrText(text), expected);
}

void TstUiText::followsTheLanguage()
{
    // One record, kept, shows in whichever language is current when it is shown.
    const UiText text =
        UiText::translated(QStringLiteral("Error: {0}"), {UiText::translated(QStringLiteral("Not connected"))});
    // The language changes only after the record was built, so the record has to keep the template
    // and its arguments, not finished text.
    setUiLanguageId(kGerman);
    QCOMPARE(uiTrText(text), QStringLiteral("Fehler: Nicht verbunden"));
    setUiLanguageId(kEnglish);
    QCOMPARE(uiTrText(text), QStringLiteral("Error: Not connected"));
}

void TstUiText::emptiness_data()
{
    QTest::addColumn<UiText>("text");
    QTest::addColumn<bool>("empty");
    QTest::newRow("default") << UiText() << true;
    QTest::newRow("empty template") << UiText::translated(QString()) << true;
    QTest::newRow("empty verbatim") << UiText::verbatim(QString()) << true;
    QTest::newRow("template") << UiText::translated(QStringLiteral("Disconnected")) << false;
    QTest::newRow("join of nothing") << UiText::joined({}, QStringLiteral(" ")) << true;
    // Two empty parts and an empty separator show nothing, so the join is empty. The next row
    // differs only in its separator, which appears once between the parts and makes the join
    // non-empty.
    QTest::newRow("join of empty parts") << UiText::joined({UiText(), UiText()}, QString()) << true;
    QTest::newRow("join with a separator only")
        << UiText::joined({UiText(), UiText()}, QStringLiteral(" \u00B7 ")) << false;
    QTest::newRow("join with a part") << UiText::joined({UiText::verbatim(QStringLiteral("x"))}, QString()) << false;
}

void TstUiText::emptiness()
{
    QFETCH(UiText, text);
    QFETCH(bool, empty);
    QCOMPARE(text.isEmpty(), empty);
    // isEmpty() must agree with what would be shown, so that a caller can ask the record without
    // rendering it.
    QCOMPARE(uiTrText(text).isEmpty(), empty);
}

void TstUiText::sameness()
{
    const UiText a = UiText::translated(QStringLiteral("Error: {0}"), {QStringLiteral("x")});
    // A plain string argument and an explicit verbatim one have to give equal records.
    QCOMPARE(a, UiText::translated(QStringLiteral("Error: {0}"), {UiText::verbatim(QStringLiteral("x"))}));
    // The same letters, one to translate and one not, are different texts.
    QVERIFY(a != UiText::translated(QStringLiteral("Error: {0}"), {UiText::translated(QStringLiteral("x"))}));
    QVERIFY(UiText::verbatim(QStringLiteral("x")) != UiText::translated(QStringLiteral("x")));
    // A join of one part shows "Error: x" with either separator, yet the records differ: the
    // separator counts even when it is not shown.
    QVERIFY(UiText::joined({a}, QStringLiteral(" ")) != UiText::joined({a}, QStringLiteral("  ")));
    // Both show nothing, but a default record and a verbatim empty one are of different kinds.
    QVERIFY(UiText() != UiText::verbatim(QString()));
}

void TstUiText::carriedThroughAVariant()
{
    // As a spied or queued signal carries it.
    const UiText text = UiText::translated(QStringLiteral("Disconnected"));
    const QVariant carried = QVariant::fromValue(text);
    // A failed conversion would give a default UiText, which does not equal this text.
    QCOMPARE(carried.value<UiText>(), text);
}

// No application object is created, so records and lookups have to work without one.
QTEST_APPLESS_MAIN(TstUiText)
#include "tst_uitext.moc"
