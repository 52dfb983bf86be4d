// The port list and the choice of ports as tables: which serial ports count
// as analysers, the order of the list and its placeholder, the selection
// after a refill, the candidates of Connect and of the autoconnect, the
// poll's change test and the reconnect match.
#include "tests/support/scriptedportlister.h"
#include "workflow/rules/portchoice.h"

#include <QtTest>

// Puts the port rules through tables and small lists: records and ids go in, and items, ids, flags
// or an index come out, with no device involved. Listed items are pairs of a shown text and an id,
// and the change test, the selection and the candidate rules work on those pairs. Slots that fetch
// columns take their rows from the slot of the same name ending in _data, so column names and
// types must agree in both. The metatype declaration lets a whole port record be such a column.
// The cases share no state.
Q_DECLARE_METATYPE(SerialPortRecord)

namespace {

// Sets no USB ids, which leaves classifyPort nothing but the description to go by. Without a
// description the port counts as Other.
SerialPortRecord plain(const QString &name, const QString &description = QString())
{
    SerialPortRecord r;
    r.portName = name;
    r.systemLocation = QStringLiteral("/dev/") + name;
    r.description = description;
    return r;
}

// Uses the id as the text too, for cases where ids and their order are what counts.
QList<PortItem> itemsOf(const QStringList &ids)
{
    QList<PortItem> items;
    for (const QString &id : ids)
        items.append({id, id});
    return items;
}

// Ids and texts are compared in separate lists, so a failure shows which half of the pairs is
// wrong.
QStringList idsOf(const QList<PortItem> &items)
{
    QStringList ids;
    for (const PortItem &item : items)
        ids.append(item.id);
    return ids;
}

QStringList textsOf(const QList<PortItem> &items)
{
    QStringList texts;
    for (const PortItem &item : items)
        texts.append(item.text);
    return texts;
}

} // namespace

class TestPortChoice : public QObject {
    Q_OBJECT

private slots:
    // The kind travels as an int, so the enum needs no metatype of its own and a mismatch prints
    // as two numbers.
    void classification_data()
    {
        QTest::addColumn<SerialPortRecord>("port");
        QTest::addColumn<int>("kind");
        QTest::newRow("Tamsel ids") << ScriptedPortLister::usbPort("ttyACM0", 0x0483, 0x5740)
                                    << int(PortClass::Analyser);
        QTest::newRow("Orvane ids") << ScriptedPortLister::usbPort("ttyACM1", 0x04B4, 0x0008)
                                    << int(PortClass::Analyser);
        QTest::newRow("Fennix ids") << ScriptedPortLister::usbPort("ttyACM2", 0x1209, 0x4122) << int(PortClass::Fennix);
        // The ids decide before the name does: without them, a description with this name would
        // make the port an analyser, as ttyUSB1 shows.
        QTest::newRow("Fennix named like an analyser")
            << ScriptedPortLister::usbPort("ttyACM2", 0x1209, 0x4122, "Orvane") << int(PortClass::Fennix);
        // Letter case does not matter, nor where the name stands in the description.
        QTest::newRow("description tamsel") << plain("ttyUSB0", "my TAMSEL clone") << int(PortClass::Analyser);
        QTest::newRow("description Orvane") << plain("ttyUSB1", "Orvane V2") << int(PortClass::Analyser);
        QTest::newRow("other ids") << ScriptedPortLister::usbPort("ttyUSB2", 0x0403, 0x6001, "FT232R")
                                   << int(PortClass::Other);
        QTest::newRow("no ids") << plain("ttyS0") << int(PortClass::Other);
        // Vendor and product must both match: 0x0483 with 0x5740 is an analyser, 0x0483 with
        // 0x1234 is not.
        QTest::newRow("only the vendor") << ScriptedPortLister::usbPort("ttyACM3", 0x0483, 0x1234)
                                         << int(PortClass::Other);
    }

    void classification()
    {
        QFETCH(SerialPortRecord, port);
        QFETCH(int, kind);
        QCOMPARE(int(classifyPort(port)), kind);
    }

    // Five serial records and two USB entries give six items. Analysers come first in their given
    // order, then the USB entries, then the other ports; ttyACM2 drops out.
    void listOrder()
    {
        const QList<SerialPortRecord> ports{plain("ttyS0"), ScriptedPortLister::usbPort("ttyACM2", 0x1209, 0x4122),
                                            ScriptedPortLister::usbPort("ttyACM1", 0x04B4, 0x0008),
                                            plain("ttyUSB0", "Tamsel"), plain("ttyS1")};
        const QList<PortItem> items = portListItems(ports, {"KD01", ""});
        QCOMPARE(textsOf(items),
                 (QStringList{"ttyACM1  (VNA)", "ttyUSB0  (VNA)", "Keldor (USB) \u00B7 KD01", "Keldor (USB)", "ttyS0",
                              "ttyS1"}));
        QCOMPARE(idsOf(items), (QStringList{"ttyACM1", "ttyUSB0", "usb:KD01", "usb:", "ttyS0", "ttyS1"}));
        // The poll sees the same ports (no Fennix), serial ones first.
        QCOMPARE(presentPortIds(ports, {"KD01", ""}),
                 (QStringList{"ttyS0", "ttyACM1", "ttyUSB0", "ttyS1", "usb:KD01", "usb:"}));
        // Order does not count in the change test: the poll starts with ttyS0 and the list with
        // ttyACM1, yet nothing changed. One id fewer or one more is a change.
        QVERIFY(!portListChanged(presentPortIds(ports, {"KD01", ""}), items));
        QVERIFY(portListChanged(presentPortIds(ports, {"KD01"}), items));
        QVERIFY(portListChanged(presentPortIds(ports, {"KD01", "", "KD02"}), items));
    }

    // The one port given is a Fennix, which is not listed, so the placeholder stands in for an
    // empty list.
    void emptyList()
    {
        const QList<PortItem> items = portListItems({ScriptedPortLister::usbPort("ttyACM2", 0x1209, 0x4122)}, {});
        QCOMPARE(items, (QList<PortItem>{{"(no ports)", QString()}}));
        QVERIFY(presentPortIds({}, {}).isEmpty());
        // The placeholder counts as no port. Otherwise a list without ports would look changed at
        // each poll.
        QVERIFY(!portListChanged({}, items));
        QVERIFY(portListChanged({"ttyS0"}, items));
        QVERIFY(connectCandidates(items, QString()).isEmpty());
    }

    // The remembered value may be an id or a shown text; one that matches neither falls back to
    // the first item.
    void selectionAfterRefill_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<int>("index");
        QTest::newRow("by id") << "ttyACM1" << 1;
        QTest::newRow("by text") << "ttyACM1  (VNA)" << 1;
        QTest::newRow("gone") << "ttyACM7" << 0;
        QTest::newRow("nothing") << "" << 0;
    }

    void selectionAfterRefill()
    {
        QFETCH(QString, remembered);
        QFETCH(int, index);
        const QList<PortItem> items{{"ttyS0", "ttyS0"}, {"ttyACM1  (VNA)", "ttyACM1"}};
        QCOMPARE(selectedPortIndex(items, remembered), index);
        // Index 0 is a fallback for lists that have a first item; an empty list gives -1 whatever
        // was remembered.
        QCOMPARE(selectedPortIndex({}, remembered), -1);
    }

    // The chosen port moves to the front and is not repeated, while the others keep their order: B
    // out of A, B, C gives B, A, C.
    void connectCandidatesChosenFirst()
    {
        const QList<PortItem> items = itemsOf({"A", "B", "C"});
        QCOMPARE(connectCandidates(items, "B"), (QStringList{"B", "A", "C"}));
        QCOMPARE(connectCandidates(items, "A"), (QStringList{"A", "B", "C"}));
        QCOMPARE(connectCandidates(items, QString()), (QStringList{"A", "B", "C"}));
    }

    void autoConnect_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("candidates");
        const QStringList mixed{"COM3", "usb:123", "COM7"};
        // With auto there is at most one candidate: the first USB id wherever it stands, else the
        // first listed port. COM3, usb:123, COM7 gives usb:123; COM3, COM7 gives COM3.
        QTest::newRow("auto takes the Keldor") << "auto" << mixed << QStringList{"usb:123"};
        QTest::newRow("AUTO as auto") << "AUTO" << mixed << QStringList{"usb:123"};
        QTest::newRow("blanks around auto") << "  Auto \t" << mixed << QStringList{"usb:123"};
        QTest::newRow("auto without a Keldor") << "auto" << QStringList{"COM3", "COM7"} << QStringList{"COM3"};
        QTest::newRow("the first Keldor") << "auto" << QStringList{"usb:9", "COM3", "usb:123"} << QStringList{"usb:9"};
        QTest::newRow("auto, nothing listed") << "auto" << QStringList{} << QStringList{};
        QTest::newRow("exact id") << "COM7" << mixed << QStringList{"COM7"};
        QTest::newRow("exact id, blanks ignored") << " COM7 " << mixed << QStringList{"COM7"};
        // Ignoring case is for the word auto alone; an id must be spelled as listed, once the
        // blanks around it are gone.
        QTest::newRow("case counts") << "com5" << QStringList{"COM5"} << QStringList{};
        QTest::newRow("exact Keldor id") << "usb:123" << mixed << QStringList{"usb:123"};
        QTest::newRow("no match") << "COM9" << mixed << QStringList{};
        QTest::newRow("blank") << "   " << mixed << QStringList{};
        QTest::newRow("placeholder never matches") << "auto" << QStringList{""} << QStringList{};
    }

    void autoConnect()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, candidates);
        QCOMPARE(autoConnectCandidates(value, itemsOf(listed)), candidates);
    }

    // The match ignores case, unlike the autoconnect's, and answers with the id as it is spelled
    // now, since that is the one to open. No match gives an empty id.
    void reconnectMatch_data()
    {
        QTest::addColumn<QString>("lost");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("opened");
        QTest::newRow("same spelling") << "COM5" << QStringList{"COM3", "COM5"} << "COM5";
        QTest::newRow("other case: the fresh spelling") << "COM5" << QStringList{"com5"} << "com5";
        QTest::newRow("Keldor") << "usb:KD0001" << QStringList{"ttyS0", "usb:KD0001"} << "usb:KD0001";
        QTest::newRow("not back") << "COM5" << QStringList{"COM3"} << "";
        QTest::newRow("simulator") << "" << QStringList{"", "COM3"} << "";
    }

    void reconnectMatch()
    {
        QFETCH(QString, lost);
        QFETCH(QStringList, present);
        QFETCH(QString, opened);
        QCOMPARE(reconnectPortId(lost, present), opened);
    }
};

QTEST_GUILESS_MAIN(TestPortChoice)
#include "tst_portchoice.moc"
