// Every character of every translation and of the languages' own names has a
// glyph in some font installed by the package list, so that no text of any
// interface language shows as boxes (Japanese, Chinese and Korean need the
// CJK font).
#include "i18n/translations.h"
#include "i18n/uitr.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>
#include <QSet>
#include <QtTest>

namespace {

// Loads the fonts that the font database lists, then looks up the characters of translated values
// and native language names in them and fails with those that none can draw. initTestCase() must
// fill the font list first, as both tests read it through drawable(). collectMissing() takes one
// text at a time and adds to a set and a list owned by the caller, so one pass over many texts
// reports a character once.
struct Table {
    const char *code;
    const TranslationTable &(*table)();
};

const Table kTables[] = {
    {"zh", translationsZh}, {"es", translationsEs}, {"fr", translationsFr}, {"pt", translationsPt},
    {"ru", translationsRu}, {"ja", translationsJa}, {"ko", translationsKo}, {"de", translationsDe},
    {"pl", translationsPl}, {"uk", translationsUk}, {"nl", translationsNl},
};

} // namespace

class TestGlyphs : public QObject {
    Q_OBJECT

    QList<QRawFont> fonts;

    bool drawable(char32_t c) const
    {
        for (const QRawFont &font : fonts) {
            if (font.supportsCharacter(c))
                return true;
        }
        return false;
    }

    // The characters of the text no installed font can draw, each once.
    void collectMissing(const QString &text, const QString &where, QSet<char32_t> &seen, QStringList &missing) const
    {
        // UCS-4 joins surrogate pairs, so a character above U+FFFF is looked up as one code point
        // and not as two halves.
        for (char32_t c : text.toUcs4()) {
            // Line breaks and blanks need no glyph and would be false alarms.
            if (c < 0x20 || QChar::isSpace(c) || seen.contains(c))
                continue;
            // Marked before the lookup, so a missing character is listed with the first key it was
            // met in.
            seen.insert(c);
            if (!drawable(c))
                missing << QStringLiteral("U+%1 (%2)").arg(quint32(c), 4, 16, QLatin1Char('0')).arg(where);
        }
    }

private slots:
    void initTestCase()
    {
        const QStringList families = QFontDatabase::families();
        for (const QString &family : families) {
            for (const QString &style : QFontDatabase::styles(family)) {
                QFont font = QFontDatabase::font(family, style, 12);
                // With merging on, a fallback font could answer for a family that lacks the glyph.
                font.setStyleStrategy(QFont::NoFontMerging);
                const QRawFont raw = QRawFont::fromFont(font);
                if (raw.isValid())
                    fonts.append(raw);
            }
        }
        // Without fonts every character would count as missing; a failure here stops the run
        // before the tests.
        QVERIFY(!fonts.isEmpty());
    }

    void translations_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kTables)); ++i)
            QTest::newRow(kTables[i].code) << i;
    }

    void translations()
    {
        QFETCH(int, index);
        const TranslationTable &table = kTables[index].table();
        QSet<char32_t> seen;
        QStringList missing;
        for (auto it = table.constBegin(); it != table.constEnd(); ++it)
            collectMissing(it.value(), it.key(), seen, missing);
        // Five examples keep the message short when a whole script is missing.
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("%1 without a glyph, e.g. %2")
                                .arg(missing.size())
                                .arg(missing.mid(0, 5).join(QStringLiteral(", ")))));
    }

    void languageNames()
    {
        QSet<char32_t> seen;
        QStringList missing;
        for (const UiLanguage &language : uiLanguageTable())
            collectMissing(QString::fromUtf8(language.nativeName), QString::fromLatin1(language.code), seen, missing);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestGlyphs)
#include "tst_glyphs.moc"
