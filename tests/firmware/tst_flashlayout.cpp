// DfuSe memory-layout texts and page queries.
#include "firmware/flashlayout.h"

#include <QtTest>

using Groups = QList<QPair<quint32, quint32>>; // count, size

// Qt Test runs each slot here once per row of the table built by the slot of the same name plus
// "_data", so the names must stay paired and the column names must match those in QFETCH.
class TestFlashLayout : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void pages_data();
    void pages();
};

void TestFlashLayout::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("base");
    QTest::addColumn<Groups>("groups");
    QTest::addColumn<quint32>("total");
    // K scales by 1024, so 002K is 2048 bytes and 64 such pages total 131072.
    QTest::newRow("one group") << "@Internal Flash  /0x08000000/64*002Kg" << true << 0x08000000u << Groups{{64, 2048}}
                               << 131072u;
    QTest::newRow("three groups") << "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg" << true << 0x08000000u
                                  << Groups{{4, 16384}, {1, 65536}, {7, 131072}} << 1048576u;
    // The unit letter is case-sensitive: a small k scales nothing, which leaves 64 pages of 2
    // bytes, 128 in total.
    QTest::newRow("lower-case unit") << "@Flash /0x08000000/64*002kg" << true << 0x08000000u << Groups{{64, 2}} << 128u;
    QTest::newRow("megabytes, spaces") << "@Big / 0x90000000 / 2 * 1 Mg" << true << 0x90000000u << Groups{{2, 1048576}}
                                       << 2097152u;
    QTest::newRow("second region ignored")
        << "@F /0x08000000/01*001Kg/0x1FFF0000/01*002Ka" << true << 0x08000000u << Groups{{1, 1024}} << 1024u;
    QTest::newRow("piece without a group skipped")
        << "@F /0x08000000/junk,02*001Kg" << true << 0x08000000u << Groups{{2, 1024}} << 2048u;
    // A base that was read is kept even when no group follows and ok is false; the next two rows,
    // without an address, expect the default 0x08000000.
    QTest::newRow("address only") << "@F /0x08004000/" << false << 0x08004000u << Groups{} << 0u;
    QTest::newRow("no layout") << "DFU in FS Mode" << false << 0x08000000u << Groups{} << 0u;
    QTest::newRow("empty") << "" << false << 0x08000000u << Groups{} << 0u;
    // An address too large for quint32 becomes base 0, yet ok stays true because a group was
    // parsed.
    QTest::newRow("base beyond 32 bits") << "@F /0x123456789/01*001Kg" << true << 0u << Groups{{1, 1024}} << 1024u;
}

void TestFlashLayout::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(quint32, base);
    QFETCH(Groups, groups);
    QFETCH(quint32, total);
    // Starts as the opposite of the expected value, so a parser that never writes the flag fails
    // the comparison.
    bool parsed = !ok;
    const FlashLayout layout = parseDfuSeLayout(text, &parsed);
    QCOMPARE(parsed, ok);
    QCOMPARE(layout.base, base);
    // QCOMPARE leaves the function on failure, so the loop below can't index past the parsed
    // groups.
    QCOMPARE(layout.groups.size(), groups.size());
    for (int i = 0; i < groups.size(); ++i) {
        QCOMPARE(layout.groups.at(i).count, groups.at(i).first);
        QCOMPARE(layout.groups.at(i).size, groups.at(i).second);
    }
    QCOMPARE(layout.totalSize(), total);
    parseDfuSeLayout(text, nullptr); // ok may be null
}

void TestFlashLayout::pages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("address");
    QTest::addColumn<quint32>("pageStart");
    QTest::addColumn<quint32>("pageSize");
    const QString small = "@F /0x08000000/64*002Kg";
    // The empty group takes up no addresses. The 64K page starts at 0x08010000 and the 128K pages
    // at 0x08020000, so 0x08050000 lies 0x30000 into the latter, in the page at 0x08040000.
    const QString mixed = "@F /0x08000000/04*016Kg,00*064Kg,01*064Kg,07*128Kg";
    QTest::newRow("inside a page") << small << 0x08000801u << 0x08000800u << 2048u;
    QTest::newRow("first byte") << small << 0x08000000u << 0x08000000u << 2048u;
    QTest::newRow("last byte") << small << 0x0801FFFFu << 0x0801F800u << 2048u;
    // Outside the flash the address comes back unchanged with page size 0.
    QTest::newRow("first byte after") << small << 0x08020000u << 0x08020000u << 0u;
    QTest::newRow("below the base") << small << 0x07FFFFFFu << 0x07FFFFFFu << 0u;
    QTest::newRow("second group") << mixed << 0x08012345u << 0x08010000u << 65536u;
    QTest::newRow("third group") << mixed << 0x08050000u << 0x08040000u << 131072u;
    // This layout runs 0x10000 bytes past the 32-bit range. Address 0x800 must not count as inside
    // through wraparound.
    QTest::newRow("top of the address space") << "@F /0xFFFF0000/64*002Kg" << 0x00000800u << 0x00000800u << 0u;
}

void TestFlashLayout::pages()
{
    QFETCH(QString, text);
    QFETCH(quint32, address);
    QFETCH(quint32, pageStart);
    QFETCH(quint32, pageSize);
    const FlashLayout layout = parseDfuSeLayout(text, nullptr);
    QCOMPARE(layout.pageStart(address), pageStart);
    QCOMPARE(layout.pageSizeAt(address), pageSize);
}

QTEST_GUILESS_MAIN(TestFlashLayout)
#include "tst_flashlayout.moc"
