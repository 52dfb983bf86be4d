// Checks every translation table against the keys the program uses and the
// rules a translation must keep: placeholders, leading blanks and line
// breaks, mnemonics, typographic characters, no empty values.

#include "i18n/translations.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Checks the translation tables against key lists read from text files and against rules for their
// values, mostly with one data row a table. initTestCase() must load the lists first; keysFor()
// then joins those that apply to a language, so that keysAreKnown() finds keys too many and
// complete() keys too few. The other tests look at the form of the values, the share left in
// English, clashes between texts shown together, and fixed sample rows. Data rows carry an index
// into kTables rather than the table itself.
struct TableEntry {
    const char *code;
    const TranslationTable &(*table)();
    bool ideographic; // mnemonic written as "(&F)" after the word
};

// The order matters: tellingRows_data() names tables by position, such as 0 for "zh", 7 for "de"
// and 10 for "nl". A table put in between would move its rows to another language.
const TableEntry kTables[] = {
    {"zh", translationsZh, true},  {"es", translationsEs, false}, {"fr", translationsFr, false},
    {"pt", translationsPt, false}, {"ru", translationsRu, false}, {"ja", translationsJa, true},
    {"ko", translationsKo, true},  {"de", translationsDe, false}, {"pl", translationsPl, false},
    {"uk", translationsUk, false}, {"nl", translationsNl, false},
};

// Share of values that may equal their key (units, notations, "OK").
constexpr double kMaxUntranslatedShare = 0.15;

// One key a line; "\n" written as backslash-n.
QStringList readKeys(const QString &name)
{
    QFile file(QStringLiteral(PELORIX_TEST_DATA "/i18n/") + name);
    // A file that cannot be opened gives an empty list, which the counts in initTestCase() turn
    // into a failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList keys;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // The line break at the end of the file leaves an empty last piece, which is no key.
        if (line.isEmpty())
            continue;
        // The line is not trimmed, since blanks at the start belong to the key, as in " · staged".
        keys.append(QString::fromUtf8(line).replace(QLatin1String("\\n"), QLatin1String("\n")));
    }
    return keys;
}

QStringList placeholdersOf(const QString &text)
{
    // Finds {0} or {10} and %1. A percent sign after a number, as in "{3} %)", is not followed by
    // a digit and does not count.
    static const QRegularExpression pattern(QStringLiteral("\\{\\d+\\}|%\\d"));
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    // Sorted because a translation may move its placeholders: "{0} of {1}" and "{1}: {0}" both
    // give {0}, {1}. Repeats stay in the list, so one used twice must be used twice in the value.
    found.sort();
    return found;
}

QString leadingBlanks(const QString &text)
{
    // Line breaks count as blanks here: "\nlast sweep {0} ms" gives "\n", and "  ·  {0} bad
    // checksum" gives its two spaces. A text of blanks alone comes back whole.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.left(i);
}

} // namespace

class TstTranslations : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void keysAreKnown_data() { addTables(); }
    void keysAreKnown();
    void valuesKeepTheRules_data() { addTables(); }
    void valuesKeepTheRules();
    void complete_data() { addTables(); }
    void complete();
    void mostlyTranslated_data() { addTables(); }
    void mostlyTranslated();
    void menuMnemonicsDistinct_data() { addTables(); }
    void menuMnemonicsDistinct();
    void commandsUnlikeFields_data() { addTables(); }
    void commandsUnlikeFields();
    void tellingRows_data();
    void tellingRows();

private:
    static void addTables();
    // Needs the sets filled by initTestCase(); before that it returns an empty set.
    QSet<QString> keysFor(const QString &code) const;

    QSet<QString> m_shared;   // keys of every table
    QSet<QString> m_exceptZh; // keys of every table but the Chinese one
    QSet<QString> m_zhOnly;   // keys of the Chinese table alone
};

void TstTranslations::initTestCase()
{
    const QStringList shared = readKeys("keys_all.txt");
    const QStringList exceptZh = readKeys("keys_except_zh.txt");
    const QStringList zhOnly = readKeys("keys_zh_only.txt");
    // Exact counts catch a missing or cut file, with which the later tests would blame the tables.
    // Adding or removing a key means changing these numbers and the sum below.
    QCOMPARE(shared.size(), 408);
    QCOMPARE(exceptZh.size(), 2);
    QCOMPARE(zhOnly.size(), 171);
    m_shared = QSet<QString>(shared.begin(), shared.end());
    m_exceptZh = QSet<QString>(exceptZh.begin(), exceptZh.end());
    m_zhOnly = QSet<QString>(zhOnly.begin(), zhOnly.end());
    // 408 + 2 + 171 = 581. A set drops repeats, so the sum falls short if a list names a key
    // twice.
    QCOMPARE(m_shared.size() + m_exceptZh.size() + m_zhOnly.size(), 581);
    // Two keys that show the reader at work: the first keeps its leading blank, the second has its
    // written backslash-n turned into a line break.
    QVERIFY(m_zhOnly.contains(" · staged"));
    QVERIFY(m_zhOnly.contains("\nlast sweep {0} ms"));
}

void TstTranslations::addTables()
{
    QTest::addColumn<int>("index");
    // The language code names the row, so a failure tells which table it is about.
    for (int i = 0; i < int(std::size(kTables)); ++i)
        QTest::newRow(kTables[i].code) << i;
}

QSet<QString> TstTranslations::keysFor(const QString &code) const
{
    // Chinese has 408 + 171 = 579 keys if the lists do not overlap, every other table 408 + 2 =
    // 410.
    return m_shared + (code == QLatin1String("zh") ? m_zhOnly : m_exceptZh);
}

void TstTranslations::keysAreKnown()
{
    QFETCH(int, index);
    const TableEntry &entry = kTables[index];
    const QSet<QString> known = keysFor(QString::fromLatin1(entry.code));
    const TranslationTable &table = entry.table();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        QVERIFY2(known.contains(it.key()), qPrintable("unknown key: " + it.key()));
}

void TstTranslations::valuesKeepTheRules()
{
    QFETCH(int, index);
    const TableEntry &entry = kTables[index];
    const QString typographic = QStringLiteral("Δ×◀▶∠Ωρ→—–−≤✓°·…");
    const TranslationTable &table = entry.table();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        const QString &key = it.key();
        const QString &value = it.value();
        // Key and value together, as bytes held for the whole round, because the checks below pass
        // on a bare pointer into them.
        const QByteArray where = (key + " => " + value).toUtf8();
        QVERIFY2(!value.isEmpty(), where.constData());
        // A lost or mistyped placeholder would leave a value out of the text or show the raw
        // braces.
        QVERIFY2(placeholdersOf(value) == placeholdersOf(key), where.constData());
        // Some keys start with blanks or a line break that sets them off from the text before
        // them, so the value has to start the same way.
        QVERIFY2(leadingBlanks(value) == leadingBlanks(key), where.constData());
        // Just the number of line breaks is compared; they may stand elsewhere in the sentence.
        QVERIFY2(value.count(QLatin1Char('\n')) == key.count(QLatin1Char('\n')), where.constData());
        // Asks that each of these characters in the key appears in the value at least once, such
        // as the arrow of "Peak ◀" in "Pic ◀". The value may have more of them.
        for (QChar c : typographic) {
            if (key.contains(c))
                QVERIFY2(value.contains(c), where.constData());
        }

        const qsizetype amp = key.indexOf(QLatin1Char('&'));
        // A key without a mnemonic must not gain one: where the text is shown plainly, the
        // ampersand would be visible.
        if (amp < 0) {
            QVERIFY2(!value.contains(QLatin1Char('&')), where.constData());
            continue;
        }
        // These two Polish entries go without a mnemonic, such as "Pomoc" for "&Help". They must
        // have no ampersand at all and skip the checks for one.
        if (QLatin1String(entry.code) == QLatin1String("pl")
            && (key == QLatin1String("&Help") || key == QLatin1String("&Quit"))) {
            QVERIFY2(!value.contains(QLatin1Char('&')), where.constData());
            continue;
        }
        // Exactly one, so a doubled ampersand, which Qt shows as a plain character, fails too.
        QVERIFY2(value.count(QLatin1Char('&')) == 1, where.constData());
        const qsizetype at = value.indexOf(QLatin1Char('&'));
        // The size is tested first, so that an ampersand at the very end fails the check instead
        // of reading past the text.
        QVERIFY2(at + 1 < value.size() && value.at(at + 1).isLetter(), where.constData());
        if (entry.ideographic) {
            // These scripts have no letter to underline in the word, so the English one follows in
            // brackets: "&Help" gives "(&H)", as in "ヘルプ(&H)". Other languages may choose their
            // own letter, as "&Datei" does.
            const QString suffix = QStringLiteral("(&%1)").arg(key.at(amp + 1).toUpper());
            QVERIFY2(value.endsWith(suffix), where.constData());
        }
    }
}

void TstTranslations::complete()
{
    QFETCH(int, index);
    const TableEntry &entry = kTables[index];
    const TranslationTable &table = entry.table();
    // An empty table counts as not begun and is skipped, instead of failing at its first key.
    if (table.isEmpty())
        QSKIP("table not filled yet");
    // Together with keysAreKnown() this holds a filled table to exactly the listed keys.
    for (const QString &key : keysFor(QString::fromLatin1(entry.code)))
        QVERIFY2(table.contains(key), qPrintable("missing key: " + key));
}

void TstTranslations::mostlyTranslated()
{
    QFETCH(int, index);
    const TranslationTable &table = kTables[index].table();
    // Also keeps the division below from dividing by zero.
    if (table.isEmpty())
        QSKIP("table not filled yet");
    int same = 0;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (it.key() == it.value())
            ++same;
    }
    // With 579 keys, 86 equal values give 0.1485 and pass, 87 give 0.1503 and fail.
    const double share = double(same) / double(table.size());
    QVERIFY2(share <= kMaxUntranslatedShare,
             qPrintable(QStringLiteral("%1 of %2 values equal their key").arg(same).arg(table.size())));
}

// Entries shown together in one menu (the menu bar, then each menu) must not
// share a mnemonic letter, or Alt+letter reaches only the first of them.
void TstTranslations::menuMnemonicsDistinct()
{
    QFETCH(int, index);
    const TranslationTable &table = kTables[index].table();
    // The first list is the menu bar, the others are one menu each. They are written out here, so
    // an entry added to a menu is checked once it is added here too.
    const QList<QStringList> menus = {
        {"&File", "&Device", "&View", "&Help"},
        {"Save S1P...", "Save S2P...", "Save CSV...", "&Quit"},
        {"Connect / Disconnect", "Firmware update (DFU)..."},
        {"Logarithmic frequency axis", "Show log", "Float markers panel", "Float log panel"},
    };
    for (const QStringList &menu : menus) {
        QHash<QChar, QString> used;
        for (const QString &key : menu) {
            // An entry missing from the table counts with its English text and thus with its
            // English mnemonic.
            const QString value = table.value(key, key);
            const qsizetype amp = value.indexOf(QLatin1Char('&'));
            // Entries without a mnemonic, such as "Save CSV...", cannot clash unless their
            // translation brings one.
            if (amp < 0 || amp + 1 >= value.size())
                continue;
            // Case is folded because Alt+S and Alt+s are the same key.
            const QChar letter = value.at(amp + 1).toCaseFolded();
            QVERIFY2(!used.contains(letter),
                     qPrintable(QStringLiteral("%1 and %2 share '%3'").arg(used.value(letter), value, letter)));
            used.insert(letter, value);
        }
    }
}

// A command of the header or the Stimulus page must not read like a field
// of the page where the English words differ: German "Run" once read
// "Start", the word of the start frequency beside it. Words are compared by
// their first word, either being the start of the other.
void TstTranslations::commandsUnlikeFields()
{
    QFETCH(int, index);
    const TranslationTable &table = kTables[index].table();
    const QStringList commands = {"Run",        "Stop",      "Sweep",   "Continuous", "Connect",
                                  "Disconnect", "Simulator", "Span ×2", "Span /2"};
    const QStringList fields = {"Frequency",       "Start (MHz)",  "Stop (MHz)",    "Center (MHz)",
                                "Span (MHz)",      "Points",       "Custom points", "Mode",
                                "Sweep averaging", "CW frequency", "Band presets"};
    // Brackets and hyphens end a word as blanks do: "Start (MHz)" gives "start", "Span /2" gives
    // "span". Chinese or Japanese text without any of them counts as one word.
    static const QRegularExpression wordEnd(QStringLiteral("[\\s(\\-]"));
    auto firstWord = [](const QString &text) { return text.section(wordEnd, 0, 0).toCaseFolded(); };
    auto alike = [&](const QString &a, const QString &b) {
        const QString wa = firstWord(a);
        const QString wb = firstWord(b);
        // A word that starts the other is enough: "start" and "startfrequenz" are alike. Empty
        // words are ruled out first, since an empty text starts every word and would match them
        // all.
        return !wa.isEmpty() && !wb.isEmpty() && (wa.startsWith(wb) || wb.startsWith(wa));
    };
    for (const QString &command : commands) {
        for (const QString &field : fields) {
            // "Stop" and "Stop (MHz)" share their first word in English, so a translation may do
            // the same.
            if (alike(command, field))
                continue; // the English reads alike as well
            // A missing entry is compared by its English text.
            const QString shownCommand = table.value(command, command);
            const QString shownField = table.value(field, field);
            QVERIFY2(!alike(shownCommand, shownField),
                     qPrintable(QStringLiteral("\"%1\" (%2) reads like \"%3\" (%4)")
                                    .arg(shownCommand, command, shownField, field)));
        }
    }
}

void TstTranslations::tellingRows_data()
{
    // The index is the position in kTables. The values are written out in full, so a changed
    // wording of one of these entries has to be changed here as well.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("zh &File") << 0 << "&File"
                              << "文件(&F)";
    QTest::newRow("zh Could not write") << 0 << "Could not write %1."
                                        << "无法写入 %1。";
    QTest::newRow("zh VSWR band") << 0 << "VSWR < 2: {0} – {1} ({2}, {3} %)"
                                  << "驻波比 < 2：{0} – {1}（{2}，{3} %）";
    // The placeholder moves to the end while the two leading blanks stay, which
    // valuesKeepTheRules() allows.
    QTest::newRow("zh bad checksum") << 0 << "  ·  {0} bad checksum"
                                     << "  ·  校验错 {0}";
    QTest::newRow("zh last sweep") << 0 << "\nlast sweep {0} ms"
                                   << "\n上次扫描 {0} ms";
    QTest::newRow("zh kit question") << 0
                                     << "This kit has separate male and female standards.\nUse the female standards?"
                                     << "该校准件有公头和母头两套标准。\n使用母头标准吗？";
    // The longest sample: placeholders {0} to {10} and four line breaks. Neighbouring literals
    // join into one text.
    QTest::newRow("zh Keldor info") << 0
                                    << "Keldor · fw {0}.{1}\nhw {2} · proto {3} · max {4} pts\n{5} – {6}\nserial {7} · "
                                       "USB\npower {8} dBm · IFBW {9} Hz · {10} °C"
                                    << "Keldor · 固件 {0}.{1}\n硬件 {2} · 协议 {3} · 最多 {4} 点\n{5} – {6}\n序列号 "
                                       "{7} · USB\n功率 {8} dBm · 中频带宽 {9} Hz · {10} °C";
    QTest::newRow("zh delta ref") << 0 << "Δ ref"
                                  << "Δ 参考";
    QTest::newRow("zh bytes") << 0 << "{0} ({1} bytes)"
                              << "{0}（{1} 字节）";
    QTest::newRow("fr delta ref") << 2 << "Δ ref"
                                  << "Δ réf.";
    QTest::newRow("fr peak") << 2 << "Peak ◀"
                             << "Pic ◀";
    // A translation may equal its key. Such an entry adds to the share counted in
    // mostlyTranslated().
    QTest::newRow("fr stimulus") << 2 << "Stimulus"
                                 << "Stimulus";
    QTest::newRow("fr VSWR band") << 2 << "VSWR < 2: {0} – {1} ({2}, {3} %)"
                                  << "ROS < 2 : {0} – {1} ({2}, {3} %)";
    QTest::newRow("ja help") << 5 << "&Help"
                             << "ヘルプ(&H)";
    QTest::newRow("ja VSWR band") << 5 << "VSWR < 2: {0} – {1} ({2}, {3} %)"
                                  << "VSWR < 2: {0} – {1} ({2}, {3} %)";
    // The no-band line says that no point is below VSWR 2.
    QTest::newRow("de no band") << 7 << "VSWR ≥ 2 across the sweep."
                                << "SWV ≥ 2 im gesamten Sweep.";
    QTest::newRow("zh staging") << 0 << " · staging {0}/{1}"
                                << " · 暂存 {0}/{1}";
    QTest::newRow("de &File") << 7 << "&File"
                              << "&Datei";
    QTest::newRow("de &Help") << 7 << "&Help"
                              << "&Hilfe";
    QTest::newRow("de DFU devices") << 7 << "Found {0} DFU device(s)."
                                    << "{0} DFU-Gerät(e) gefunden.";
    QTest::newRow("de delta ref") << 7 << "Δ ref"
                                  << "Δ-Ref";
    QTest::newRow("de peak") << 7 << "Peak ◀"
                             << "Peak ◀";
    QTest::newRow("pl &File") << 8 << "&File"
                              << "&Plik";
    // Matches the exception for Polish in valuesKeepTheRules(); giving the word a mnemonic means
    // changing both.
    QTest::newRow("pl help without mnemonic") << 8 << "&Help"
                                              << "Pomoc";
    QTest::newRow("pl DFU devices") << 8 << "Found {0} DFU device(s)."
                                    << "Znaleziono urządzeń DFU: {0}.";
    QTest::newRow("nl stimulus") << 10 << "Stimulus"
                                 << "Stimulus";
}

void TstTranslations::tellingRows()
{
    QFETCH(int, index);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const TranslationTable &table = kTables[index].table();
    if (table.isEmpty())
        QSKIP("table not filled yet");
    // No fallback here: a missing key gives an empty text and fails, where falling back to the key
    // would hide it for rows such as "Stimulus".
    QCOMPARE(table.value(key), value);
}

// Strings and files need no window system, so the test runs without a display.
QTEST_GUILESS_MAIN(TstTranslations)
#include "tst_translations.moc"
