// The header bar translates what the device connection hands it: the state
// (English, or a pattern with its parts: the device's name, why it failed),
// the points and records line and the Connect texts; a language walk keeps
// what it may translate and leaves the rest alone.
#include "app/headerbar.h"
#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "workflow/rules/deviceinfotext.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

Q_DECLARE_METATYPE(DeviceInfoTexts)

class TestHeaderBar : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { setUiLanguageId(0); }

    void deviceTexts_data()
    {
        QTest::addColumn<DeviceInfoTexts>("texts");
        QTest::addColumn<QString>("french");
        QTest::addColumn<QString>("info");
        // The state after a walk into English: a pattern filled in stays as
        // it was shown until the device's texts are shown again.
        QTest::addColumn<QString>("afterWalk");

        DeviceInfoTexts idle;
        idle.headerState = QStringLiteral("Not connected");
        idle.headerConnectText = QStringLiteral("Connect");
        idle.headerConnectTip = QStringLiteral("Open the selected port");
        QTest::newRow("no device") << idle << QStringLiteral("Non connecté") << QString()
                                   << QStringLiteral("Not connected");

        DeviceInfoTexts device = idle;
        device.headerState = QStringLiteral("{0} \u00B7 fw {1}.{2}");
        device.headerStateArgs = {QStringLiteral("Simulator"), QStringLiteral("1"), QStringLiteral("4")};
        device.headerStateNamed = true;
        device.headerCounts = SweepCounts{201, 7};
        QTest::newRow("a named device") << device << QStringLiteral("Simulateur \u00B7 fw 1.4")
                                        << QStringLiteral("201 pts \u00B7 7 enregistrements")
                                        << QStringLiteral("Simulateur \u00B7 fw 1.4");

        // A reason is not a device name: it is put in as it is.
        DeviceInfoTexts lost = idle;
        lost.headerState = QStringLiteral("Device disconnected ({0})");
        lost.headerStateArgs = {QStringLiteral("Simulator")};
        QTest::newRow("a device lost") << lost << QStringLiteral("Appareil déconnecté (Simulator)") << QString()
                                       << QStringLiteral("Appareil déconnecté (Simulator)");
    }

    void deviceTexts()
    {
        QFETCH(DeviceInfoTexts, texts);
        QFETCH(QString, french);
        QFETCH(QString, info);
        QFETCH(QString, afterWalk);
        setUiLanguageId(uiLanguageFromCode(QStringLiteral("fr")));
        HeaderBar header;
        header.infoLabel()->setText(QStringLiteral("left from before"));
        header.showDeviceTexts(texts);
        QCOMPARE(header.stateLabel()->text(), french);
        QCOMPARE(header.infoLabel()->text(), info);
        QCOMPARE(header.connectButton()->toolTip(), uiTr(texts.headerConnectTip));
        setUiLanguageId(0);
        retranslateWidgets(&header);
        QCOMPARE(header.stateLabel()->text(), afterWalk);
        QCOMPARE(header.connectButton()->text(), texts.headerConnectText);
        QCOMPARE(header.connectButton()->toolTip(), texts.headerConnectTip);
    }
};

QTEST_MAIN(TestHeaderBar)
#include "tst_headerbar.moc"
