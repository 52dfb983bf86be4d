// The session's save timers on their own, on a test clock: the debounce
// after the last change, the autosave tick, and how a save at close stops
// both from overwriting what the user left.
#include "tests/support/fakeclock.h"
#include "workflow/models/sessionstate.h"

#include <QSignalSpy>
#include <QtTest>

class TestSessionState : public QObject {
    Q_OBJECT

    struct Rig {
        FakeClock clock;
        SessionState session{&clock};
        QSignalSpy saves{&session, &SessionState::saveDue};
        QSignalSpy autosaves{&session, &SessionState::autosaveDue};
    };

private slots:
    // What reaches saveDue, step by step: "schedule" and "changed" are the
    // two kinds of change, "close" marks the save at close, "clear" a new
    // session, "wait N" moves the clock; the figure is the saves so far.
    void debounce_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("saves");
        const auto steps = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(',')); };
        QTest::newRow("one change, saved after the debounce")
            << true << steps("schedule,wait 1499,wait 1") << QList<int>{0, 0, 1};
        QTest::newRow("a later change restarts the debounce")
            << true << steps("schedule,wait 1000,changed,wait 1000,wait 500") << QList<int>{0, 0, 0, 0, 1};
        QTest::newRow("before saving starts nothing is scheduled")
            << false << steps("schedule,changed,wait 5000") << QList<int>{0, 0, 0};
        QTest::newRow("after the close a panel change is not saved")
            << true << steps("close,changed,wait 5000") << QList<int>{0, 0, 0};
        QTest::newRow("a new session saves panel changes again")
            << true << steps("close,clear,changed,wait 1500") << QList<int>{0, 0, 0, 1};
    }

    void debounce()
    {
        QFETCH(bool, enabled);
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, saves);
        Rig rig;
        if (enabled)
            rig.session.enableSaving();
        for (int i = 0; i < steps.size(); ++i) {
            const QString &step = steps.at(i);
            if (step == QLatin1String("schedule"))
                rig.session.scheduleSave();
            else if (step == QLatin1String("changed"))
                rig.session.onSessionChanged();
            else if (step == QLatin1String("close"))
                rig.session.markSavedAtClose();
            else if (step == QLatin1String("clear"))
                rig.session.clearSavedAtClose();
            else if (step.startsWith(QLatin1String("wait ")))
                rig.clock.advance(step.mid(5).toInt());
            QVERIFY2(rig.saves.size() == saves.at(i),
                     qPrintable(QStringLiteral("after step %1: %2 saves").arg(step).arg(rig.saves.size())));
        }
    }

    // A pending debounce can be dropped (the window saved already).
    void stoppedDebounceDoesNotSave()
    {
        Rig rig;
        rig.session.enableSaving();
        rig.session.scheduleSave();
        QVERIFY(rig.session.debouncePending());
        rig.session.stopDebounce();
        QVERIFY(!rig.session.debouncePending());
        rig.clock.advance(SessionState::saveDebounceMs * 2);
        QCOMPARE(rig.saves.size(), 0);
    }

    // The autosave ticks every interval once saving started, not while the
    // close's save stands.
    void autosaveTicks()
    {
        Rig rig;
        rig.clock.advance(SessionState::autosaveIntervalMs * 2);
        QCOMPARE(rig.autosaves.size(), 0);
        rig.session.enableSaving();
        rig.clock.advance(SessionState::autosaveIntervalMs - 1);
        QCOMPARE(rig.autosaves.size(), 0);
        rig.clock.advance(1);
        QCOMPARE(rig.autosaves.size(), 1);
        rig.clock.advance(SessionState::autosaveIntervalMs);
        QCOMPARE(rig.autosaves.size(), 2);
        rig.session.markSavedAtClose();
        rig.clock.advance(SessionState::autosaveIntervalMs * 3);
        QCOMPARE(rig.autosaves.size(), 2);
        rig.session.clearSavedAtClose();
        rig.clock.advance(SessionState::autosaveIntervalMs);
        QCOMPARE(rig.autosaves.size(), 3);
        QCOMPARE(rig.saves.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSessionState)
#include "tst_sessionstate.moc"
