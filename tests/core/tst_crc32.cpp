/*
 * Checks crc32() against fixed checksums and shows that a long input may be summed block by block.
 */
#include "core/crc32.h"

#include <QtTest>

class TestCrc32 : public QObject {
    Q_OBJECT

private slots:
    void values_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<uint>("expected");
        QTest::newRow("empty") << QByteArray() << 0u;
        QTest::newRow("check value") << QByteArray("123456789") << 0xCBF43926u;
        QTest::newRow("one zero byte") << QByteArray(1, '\0') << 0xD202EF8Du;
    }

    void values()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(uint, expected);
        QCOMPARE(uint(crc32(bytes)), expected);
    }

    void chains()
    {
        const QByteArray a("12345"), b("6789");
        // The sum of "12345" goes in as the start value for "6789", giving the sum of "123456789".
        QCOMPARE(crc32(b, crc32(a)), crc32(a + b));
    }
};

QTEST_GUILESS_MAIN(TestCrc32)
#include "tst_crc32.moc"
