/*
 * Tests what the program sets up at start: its name and settings identity, the start-up calls, the
 * saved theme and language, the window icon and the wheel guard. Command line and auto-connect
 * setting become a list of slot names in startupSlotNames(), and queueStartupCalls() posts those
 * names to the window's event loop; the two halves are tested apart. The tests share process-wide
 * state. cleanup() resets the profile variable, the log sink and the settings after each test,
 * while the language test puts the language back itself.
 */
#include "app/startup.h"
#include "core/logsink.h"
#include "i18n/uitr.h"
#include "ui/spinwheelguard.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

// Stands in for the main window's start-up slots and records their order.
class SlotRecorder : public QObject {
    Q_OBJECT

public:
    // Holds the names in the order the calls arrived, which is what the queue test compares.
    QStringList calls;

public slots:
    // These have to stay slots with exactly these names, because queueStartupCalls() is given
    // nothing but the names as text.
    void connectSimulator() { calls << QStringLiteral("connectSimulator"); }
    void sweepOnce() { calls << QStringLiteral("sweepOnce"); }
    void armContinuous() { calls << QStringLiteral("armContinuous"); }
    void autoConnect() { calls << QStringLiteral("autoConnect"); }
};

namespace {

// Sends one notch of the wheel, -120 in Qt's eighths of a degree, to the middle of the widget.
// sendEvent() goes through the application's event filters, which is where the guard is installed.
void turnWheel(QWidget *w)
{
    const QPointF pos(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        qunsetenv("PELORIX_PROFILE");
        // The sink set by missingSlotIsReported() holds a reference to a local list, so it must
        // not stay installed beyond that test.
        setLogSink({});
        QSettings().clear();
    }

    void applicationName_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << QString() << "Pelorix";
        QTest::newRow("lab") << "lab"
                             << "Pelorix-lab";
        // The blank stays in the name: the profile is appended as given, so " lab" and "lab" are
        // two different identities.
        QTest::newRow("not trimmed") << " lab"
                                     << "Pelorix- lab";
    }

    void applicationName()
    {
        QFETCH(QString, profile);
        QFETCH(QString, name);
        QCOMPARE(applicationNameFor(profile), name);
    }

    void identityKeysTheSettings()
    {
        qputenv("PELORIX_PROFILE", "lab");
        setApplicationIdentity();
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Pelorix-lab"));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Varnholt"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.2.2"));
        // A default QSettings takes its file from the organisation and application names, so each
        // profile keeps settings of its own.
        QVERIFY(QSettings().fileName().contains(QStringLiteral("Varnholt/Pelorix-lab")));
        // Set but empty counts as no profile; the suffix and its dash must both be gone.
        qputenv("PELORIX_PROFILE", "");
        setApplicationIdentity();
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Pelorix"));
    }

    void slotNames_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("autoConnect");
        QTest::addColumn<QStringList>("names");
        // The first argument is the program's own path, as in a real argument list.
        const QString prog = QStringLiteral("pelorix");
        QTest::newRow("plain") << QStringList{prog} << QString() << QStringList{};
        QTest::newRow("sim") << QStringList{prog, "--sim"} << QString() << QStringList{"connectSimulator", "sweepOnce"};
        QTest::newRow("run") << QStringList{prog, "--run"} << QString() << QStringList{"armContinuous"};
        // The order of the options does not matter: the simulator is connected and swept once
        // before the continuous sweep is armed.
        QTest::newRow("run then sim") << QStringList{prog, "--run", "--sim"} << QString()
                                      << QStringList{"connectSimulator", "sweepOnce", "armContinuous"};
        // An option counts only when it matches exactly: other case, a single dash or an appended
        // value gives no slot.
        QTest::newRow("case matters") << QStringList{prog, "--SIM", "-sim", "--sim=1"} << QString() << QStringList{};
        QTest::newRow("auto") << QStringList{prog} << "auto" << QStringList{"autoConnect"};
        // Any setting that is not blank asks for autoConnect, "auto" and a port name alike, and it
        // comes after the simulator's calls.
        QTest::newRow("port") << QStringList{prog, "--sim"} << " /dev/ttyACM0 "
                              << QStringList{"connectSimulator", "sweepOnce", "autoConnect"};
        QTest::newRow("white space") << QStringList{prog} << " \t " << QStringList{};
    }

    void slotNames()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, autoConnect);
        QFETCH(QStringList, names);
        QCOMPARE(startupSlotNames(arguments, autoConnect), names);
    }

    // The calls run once the event loop runs, after what was already pending.
    void callsAreQueuedInOrder()
    {
        SlotRecorder window;
        // Posted first to stand for work already waiting. Events posted to one receiver are
        // delivered in order, so it must come out ahead of the start-up calls.
        QMetaObject::invokeMethod(
            &window, [&window] { window.calls << QStringLiteral("pending"); }, Qt::QueuedConnection);
        queueStartupCalls(&window, {"connectSimulator", "sweepOnce", "armContinuous", "autoConnect"});
        // Still empty here, which shows that no slot was called directly from within
        // queueStartupCalls().
        QVERIFY(window.calls.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(window.calls,
                 QStringList({"pending", "connectSimulator", "sweepOnce", "armContinuous", "autoConnect"}));
    }

    void missingSlotIsReported()
    {
        QStringList lines;
        setLogSink([&lines](LogLevel, const QString &text) { lines << text; });
        // A plain QObject has no such slot, so the call by name must fail and be reported instead
        // of being lost.
        QObject window;
        queueStartupCalls(&window, {"connectSimulator"});
        // The log is read after the event loop has run, so the test accepts a report made while
        // queueing as well as one made on delivery.
        QCoreApplication::processEvents();
        QCOMPARE(lines, QStringList{"Start-up: connectSimulator is not available in this build"});
    }

    void savedTheme_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("theme");
        QTest::newRow("missing") << QVariant() << 0;
        QTest::newRow("dark") << QVariant("dark") << 2;
        // Blanks around the name and its case are ignored, so " Light" gives choice 1. An unknown
        // name falls back to 0, as a missing one does.
        QTest::newRow("Light") << QVariant(" Light") << 1;
        QTest::newRow("unknown") << QVariant("blue") << 0;
    }

    void savedTheme()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, theme);
        QSettings settings;
        // The "missing" row writes no key at all, which is a different case from storing an empty
        // value.
        if (stored.isValid())
            settings.setValue("ui/theme", stored);
        applySavedTheme(settings);
        QCOMPARE(int(uiThemeChoice()), theme);
        // Holds for every row, so choice 0 has to set a style sheet as well.
        QVERIFY(!qApp->styleSheet().isEmpty());
    }

    void savedLanguage_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("code");
        QTest::newRow("de") << QVariant("de") << "de";
        // Only the lower-case "auto" means the system's language; "Auto" is treated as an unknown
        // code and gives English.
        QTest::newRow("Auto is a code") << QVariant("Auto") << "en";
        QTest::newRow("unknown") << QVariant("xx") << "en";
        // The expected code is worked out from the machine's own language, so the row holds on any
        // system.
        QTest::newRow("auto") << QVariant("auto") << uiLanguageCode(systemUiLanguage());
        QTest::newRow("missing") << QVariant() << uiLanguageCode(systemUiLanguage());
    }

    void savedLanguage()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, code);
        QSettings settings;
        if (stored.isValid())
            settings.setValue("ui/lang", stored);
        applySavedLanguage(settings);
        QCOMPARE(uiLanguageCode(uiLanguageId()), code);
        // The language is global and cleanup() does not touch it, so it is put back here.
        setUiLanguageId(0);
    }

    void windowIconHasSevenSizes()
    {
        const QIcon icon = pelorixWindowIcon();
        QCOMPARE(icon.availableSizes().size(), 7);
        QVERIFY(!icon.pixmap(256, 256).isNull());
    }

    void wheelGuard_data()
    {
        // Focus makes the difference for the combo box alone: a spin box must ignore the wheel
        // even when it has the focus.
        QTest::addColumn<bool>("combo");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("changes");
        QTest::newRow("spin box") << false << false << false;
        QTest::newRow("focused spin box") << false << true << false;
        QTest::newRow("combo box") << true << false << false;
        QTest::newRow("focused combo box") << true << true << true;
    }

    void wheelGuard()
    {
        QFETCH(bool, combo);
        QFETCH(bool, focused);
        QFETCH(bool, changes);
        SpinWheelGuard guard;
        // Installed on the application, so it sees the wheel events of every widget. Qt drops a
        // filter that is destroyed, so a test that returns early leaves none behind.
        qApp->installEventFilter(&guard);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Gives the focus a place to go in the rows where the target must not have it.
        auto *other = new QSpinBox;
        auto *spin = new QSpinBox;
        spin->setRange(0, 10);
        // Like the combo box's index 1 of three entries, 5 lies away from both ends, so a step in
        // either direction would show.
        spin->setValue(5);
        auto *box = new QComboBox;
        box->addItems({"a", "b", "c"});
        box->setCurrentIndex(1);
        layout->addWidget(other);
        layout->addWidget(spin);
        layout->addWidget(box);
        window.show();
        QApplication::setActiveWindow(&window);
        // A widget has the focus only in an active window, so without this wait the focused rows
        // could not be set up.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget *target = combo ? static_cast<QWidget *>(box) : spin;
        (focused ? target : other)->setFocus();
        QTRY_COMPARE(target->hasFocus(), focused);
        turnWheel(target);
        const bool changed = combo ? box->currentIndex() != 1 : spin->value() != 5;
        QCOMPARE(changed, changes);
        qApp->removeEventFilter(&guard);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
