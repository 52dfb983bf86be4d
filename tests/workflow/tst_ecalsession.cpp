// The electronic calibration session on its own, over the calibration bench
// (the fake Fennix module on a pseudo-terminal and an analyser behind the
// device service): a run whose session goes while it is at a step stops at
// its next sweep and still releases the module's relays; a link closed by
// the user refuses the next run.
#include "calibration/fennixprotocol.h"
#include "tests/support/ecalbench.h"
#include "tests/support/privatehome.h"
#include "tests/support/scriptedportlister.h"
#include "workflow/models/ecalsession.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr double Start = 10e6;
constexpr double Stop = 210e6;
constexpr int Points = 21;
const QString Set = QStringLiteral("factory");
// Bounds of the barriers on the session's answers; each comes far sooner.
constexpr int AnswerWaitMs = 20000;

struct Rig {
    Rig()
    {
        bench.installTables(Set);
        lister.setPorts({ScriptedPortLister::usbPort(bench.serial.portName(), FennixVendorId, FennixProductId)});
        ready = bench.connectAnalyser();
    }
    // The session's module connected, its sets listed.
    bool connectModule()
    {
        QSignalSpy connected(session.get(), &EcalSession::moduleConnectFinished);
        QSignalSpy listed(session.get(), &EcalSession::setsListed);
        session->connectModule(bench.serial.portName());
        if (!connected.wait(AnswerWaitMs) || !connected.first().at(0).toBool())
            return false;
        session->refreshSets();
        return listed.wait(AnswerWaitMs) && listed.first().at(0).toStringList().contains(Set);
    }
    // The commands that released the relays, in order, at the end.
    bool relaysReleased() const
    {
        const QStringList commands = bench.module.commands();
        return commands.size() >= 4
            && commands.mid(commands.size() - 4)
            == QStringList{":PORT 1 NONE", ":PORT 2 NONE", ":PORT 3 NONE", ":PORT 4 NONE"};
    }

    EcalBench bench{Start, Stop, Points};
    ScriptedPortLister lister;
    std::unique_ptr<EcalSession> session =
        std::make_unique<EcalSession>(bench.service.get(), Start, Stop, Points, &lister, &bench.clock);
    bool ready = false;
};

} // namespace

class TestEcalSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(home.isValid()); }

    // The session goes while the window shows the step the row names.
    void goneMidRun_data()
    {
        QTest::addColumn<int>("atStep");
        QTest::newRow("first standard") << 1;
        QTest::newRow("last standard") << 3;
        QTest::newRow("done") << 4;
    }

    void goneMidRun()
    {
        QFETCH(int, atStep);
        Rig rig;
        QVERIFY(rig.ready);
        QVERIFY(rig.connectModule());
        int steps = 0;
        bool gone = false;
        int sweeps = 0;
        QObject watcher;
        connect(rig.session.get(), &EcalSession::step, &watcher, [&] {
            if (++steps != atStep)
                return;
            sweeps = rig.bench.sweeps.load();
            rig.session.reset();
            gone = true;
        });
        QString refusal;
        QVERIFY(rig.session->run(Set, 1, 2, 0.0, &refusal));
        QTRY_VERIFY_WITH_TIMEOUT(gone, AnswerWaitMs);
        // The run stopped at its next sweep, and the session waited for it.
        rig.bench.settle();
        QCOMPARE(rig.bench.sweeps.load(), sweeps);
        QVERIFY2(rig.relaysReleased(), qPrintable(rig.bench.module.commands().join(QStringLiteral(" | "))));
    }

    void closedLinkRefusesARun()
    {
        Rig rig;
        QVERIFY(rig.ready);
        QVERIFY(rig.connectModule());
        QSignalSpy changed(rig.session.get(), &EcalSession::moduleConnectedChanged);
        rig.session->disconnectModule();
        QCOMPARE(changed.count(), 1);
        QVERIFY(!changed.first().at(0).toBool());
        QVERIFY(!rig.session->moduleConnected());
        QString refusal;
        QVERIFY(!rig.session->run(Set, 1, 2, 0.0, &refusal));
        QCOMPARE(refusal, QStringLiteral("Connect Fennix first"));
        QVERIFY(!rig.session->busy());
    }

private:
    PrivateHome home;
};

QTEST_GUILESS_MAIN(TestEcalSession)
#include "tst_ecalsession.moc"
