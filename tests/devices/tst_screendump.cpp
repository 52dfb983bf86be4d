#include "devices/screendump.h"

#include <QtTest>

class TestScreenDump : public QObject {
    Q_OBJECT

private slots:
    void format_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("format");
        QTest::newRow("BM") << QByteArray("BM") << int(ScreenDumpFormat::Bmp);
        QTest::newRow("B only") << QByteArray("B") << int(ScreenDumpFormat::Raw);
        QTest::newRow("II* short") << QByteArray("II*") << int(ScreenDumpFormat::Raw);
        QTest::newRow("II*0") << QByteArray("II*\0", 4) << int(ScreenDumpFormat::Tiff);
        QTest::newRow("MM0*") << QByteArray("MM\0*rest", 8) << int(ScreenDumpFormat::Tiff);
        QTest::newRow("empty") << QByteArray() << int(ScreenDumpFormat::Empty);
        QTest::newRow("pixels") << QByteArray("\x12\x34\x56", 3) << int(ScreenDumpFormat::Raw);
    }

    void format()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, format);
        QCOMPARE(detectScreenshotFormat(head), format);
    }

    void rgb565_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("red") << QByteArray("\xF8\x00", 2) << 1 << QByteArray("\xFF\x00\x00", 3);
        QTest::newRow("green") << QByteArray("\x07\xE0", 2) << 1 << QByteArray("\x00\xFF\x00", 3);
        QTest::newRow("blue") << QByteArray("\x00\x1F", 2) << 1 << QByteArray("\x00\x00\xFF", 3);
        QTest::newRow("ones") << QByteArray("\x08\x21", 2) << 1 << QByteArray("\x08\x04\x08", 3);
        QTest::newRow("odd trailing byte")
            << QByteArray("\xFF\xFF\xFF", 3) << 2 << QByteArray("\xFF\xFF\xFF\x00\x00\x00", 6);
        QTest::newRow("no pixels") << QByteArray("\xFF\xFF", 2) << 0 << QByteArray();
        QTest::newRow("negative") << QByteArray("\xFF\xFF", 2) << -3 << QByteArray();
    }

    void rgb565()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, pixels);
        QFETCH(QByteArray, expected);
        QCOMPARE(rgb565ToRgb888(data, pixels), expected);
    }
};

QTEST_GUILESS_MAIN(TestScreenDump)
#include "tst_screendump.moc"
