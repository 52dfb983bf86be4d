/*
 * Checks the process-wide log sink: how bytes are formatted, when traffic entries are delivered,
 * and what happens when the sink is called re-entrantly or from several threads. The tests install
 * a lambda that records into local variables, log through the free functions and compare what
 * arrived. The sink and the traffic switch are shared state, so a test starts from "no sink,
 * traffic off" only because cleanup() restores that after the previous one.
 */
#include "core/logsink.h"

#include <QAtomicInt>
#include <QMutex>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>
#include <thread>
#include <vector>

class TestLogSink : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and data row, also after a failed one. The sinks
    // capture the test's locals by reference, so one left installed would write into dead
    // variables on the next log call.
    void cleanup()
    {
        setLogSink({});
        setTrafficLogging(false);
    }

    void hexDump_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray() << 48 << QString();
        QTest::newRow("three") << QByteArray("\x01\xab\x0f", 3) << 48 << QStringLiteral("01 ab 0f");
        QTest::newRow("exactly48") << QByteArray(48, '\x00') << 48 << QStringLiteral("00 ").repeated(48).trimmed();
        // One byte over the limit: 48 bytes are shown, and the tail gives the full length, not the
        // number left out.
        QTest::newRow("49") << QByteArray(49, '\xff') << 48
                            << QStringLiteral("ff ").repeated(48) + QStringLiteral("\u2026 (49 bytes)");
        // With a limit of 0 just the tail remains, without a leading space.
        QTest::newRow("max0") << QByteArray(5, 'a') << 0 << QStringLiteral("\u2026 (5 bytes)");
    }

    void hexDump()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, maxBytes);
        QFETCH(QString, expected);
        // The :: is needed because this test function hides the free function of the same name.
        QCOMPARE(::hexDump(bytes, maxBytes), expected);
    }

    // What is logged while no sink is installed is dropped, not held back
    // and handed to the next sink.
    void withoutSinkEntriesAreDropped()
    {
        logMessage(LogLevel::Info, QStringLiteral("dropped"));
        setTrafficLogging(true);
        logTraffic(true, QByteArray("x"));
        QStringList got;
        setLogSink([&](LogLevel, const QString &t) { got.append(t); });
        logMessage(LogLevel::Info, QStringLiteral("kept"));
        QCOMPARE(got, QStringList{QStringLiteral("kept")});
    }

    void trafficOnlyWhenOnAndNotEmpty()
    {
        QList<QPair<int, QString>> got;
        setLogSink([&](LogLevel l, const QString &t) { got.append({int(l), t}); });
        logTraffic(true, QByteArray("\x01", 1));
        QVERIFY(got.isEmpty());
        setTrafficLogging(true);
        logTraffic(true, QByteArray());
        QVERIFY(got.isEmpty());
        logTraffic(true, QByteArray("\x01\xab\x0f", 3));
        // 100 bytes exceed what one entry shows, so the text ends in the tail with the total. The
        // checks below look at start and end, leaving the exact cut-off open.
        logTraffic(false, QByteArray(100, '\x10'));
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0].first, int(LogLevel::Tx));
        QCOMPARE(got[0].second, QStringLiteral("\u2192 01 ab 0f"));
        QCOMPARE(got[1].first, int(LogLevel::Rx));
        QVERIFY(got[1].second.startsWith(QStringLiteral("\u2190 10 10")));
        QVERIFY(got[1].second.endsWith(QStringLiteral("\u2026 (100 bytes)")));
    }

    void sinkMayLogFromInside()
    {
        int calls = 0;
        setLogSink([&](LogLevel, const QString &t) {
            ++calls;
            // The condition ends the recursion after one level: "outer" makes calls 1, the nested
            // "inner" makes it 2. A non-recursive lock held around the sink call would deadlock
            // here.
            if (t == QLatin1String("outer"))
                logMessage(LogLevel::Info, QStringLiteral("inner"));
        });
        logMessage(LogLevel::Info, QStringLiteral("outer"));
        QCOMPARE(calls, 2);
    }

    void sinkMayClearItself()
    {
        int calls = 0;
        setLogSink([&](LogLevel, const QString &) {
            ++calls;
            // Replaces the callable while it is still executing, so the logger has to keep it
            // alive until it returns. "a" is counted, "b" finds no sink.
            setLogSink({});
        });
        logMessage(LogLevel::Warning, QStringLiteral("a"));
        logMessage(LogLevel::Warning, QStringLiteral("b"));
        QCOMPARE(calls, 1);
    }

    void manyThreadsAtOnce()
    {
        QMutex m;
        QHash<int, int> perThread;
        setLogSink([&](LogLevel, const QString &t) {
            // perThread is a plain QHash, so the sink does its own locking and relies on no
            // serialisation by the logger.
            QMutexLocker lock(&m);
            perThread[t.toInt()]++;
        });
        // std::thread: its join is visible to the thread sanitizer, which
        // cannot see into an uninstrumented Qt's QThread::wait.
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 2000; ++i)
                    logMessage(LogLevel::Info, QString::number(t));
            });
        }
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(perThread.size(), 8);
        for (int v : std::as_const(perThread))
            QCOMPARE(v, 2000);
    }

    // A sink cleared while another thread is inside it keeps running on that
    // thread's copy: the entry being delivered is not lost.
    void clearedWhileDelivering()
    {
        QAtomicInt entered(0), release(0), delivered(0);
        setLogSink([&](LogLevel, const QString &) {
            entered.storeRelease(1);
            while (!release.loadAcquire())
                QThread::yieldCurrentThread();
            delivered.fetchAndAddOrdered(1);
        });
        {
            std::thread writer([] { logMessage(LogLevel::Error, QStringLiteral("x")); });
            // Releases and joins the writer also when the wait below fails.
            const auto joinWriter = qScopeGuard([&] {
                // The guard is declared after writer and so destroyed before it. Destroying a
                // std::thread that is still joinable would terminate the process.
                release.storeRelease(1);
                writer.join();
            });
            QTRY_VERIFY_WITH_TIMEOUT(entered.loadAcquire() == 1, 5000);
            // Has to return while the writer is still spinning in the sink: release is set at the
            // end of this scope, so a call that waited for the sink would hang.
            setLogSink({});
        }
        QCOMPARE(delivered.loadAcquire(), 1);
        logMessage(LogLevel::Error, QStringLiteral("after"));
        QCOMPARE(delivered.loadAcquire(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLogSink)
#include "tst_logsink.moc"
