// Every product folder includes only what the layering allows: our own
// libraries below it, the Qt modules and the third-party libraries of its
// row, the C++ standard library, and operating-system headers only in
// platform/. Reads the source tree; tests/ and bench/ are not checked.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// What one part of the tree may include. A part is a folder, except that
// i18n/retranslate.* (live retranslation) is a part of its own.
struct Rule {
    QString part;
    QStringList parts;     // project parts it may include (its own always)
    QStringList qtModules; // "Core", "Widgets", ...
    QStringList libraries; // "fftw", "libusb", "qcustomplot"
    bool systemHeaders = false;
    QStringList qtHeaders{}; // single headers of modules the part may not use otherwise
};

const QList<Rule> &rules()
{
    static const QList<Rule> table = {
        // A trace's colour is a QColor value, shared by the charts and the
        // display model; nothing else of Qt Gui.
        {"core", {}, {"Core"}, {"fftw"}, false, {"QColor"}},
        {"platform", {}, {"Core", "SerialPort"}, {"libusb"}, true},
        {"devices", {"core", "platform"}, {"Core", "SerialPort"}, {}},
        // platform only for the serial port list (finding the Fennix module).
        {"calibration", {"core", "devices", "platform"}, {"Core"}, {}},
        {"i18n", {}, {"Core"}, {}},
        {"i18n/retranslate", {"i18n"}, {"Core", "Gui", "Widgets"}, {}},
        // The widget kit: theme, chrome, small shared widgets.
        {"ui", {"i18n", "i18n/retranslate"}, {"Core", "Gui", "Widgets"}, {}},
        {"charts",
         {"core", "ui", "i18n", "i18n/retranslate"},
         {"Core", "Gui", "Widgets", "PrintSupport"},
         {"qcustomplot"}},
        {"firmware", {"core", "platform"}, {"Core"}, {}},
        // platform only for the serial port list (the Device page's ports).
        {"workflow",
         {"core", "platform", "devices", "calibration", "firmware", "i18n"},
         {"Core"},
         {},
         false,
         {"QColor"}},
        {"app",
         {"core", "platform", "devices", "calibration", "i18n", "i18n/retranslate", "ui", "charts", "firmware",
          "workflow"},
         {"Core", "Gui", "Widgets", "PrintSupport", "SerialPort"},
         {"fftw", "libusb", "qcustomplot"}},
    };
    return table;
}

const Rule *ruleFor(const QString &part)
{
    for (const Rule &r : rules()) {
        if (r.part == part)
            return &r;
    }
    return nullptr;
}

// The part a path relative to the top of the tree belongs to; empty outside
// the checked folders.
QString partOf(const QString &path)
{
    if (path.startsWith(QLatin1String("i18n/retranslate.")))
        return QStringLiteral("i18n/retranslate");
    const QString folder = path.section(QLatin1Char('/'), 0, 0);
    if (path.contains(QLatin1Char('/')) && ruleFor(folder))
        return folder;
    return QString();
}

const QHash<QString, QString> &thirdParty()
{
    static const QHash<QString, QString> table = {
        {"fftw3.h", "fftw"},
        {"libusb.h", "libusb"},
        {"libusb-1.0/libusb.h", "libusb"},
        {"qcustomplot.h", "qcustomplot"},
    };
    return table;
}

class IncludeChecker {
public:
    IncludeChecker()
    {
        // Every Qt module's headers sit in Qt<Module>/ under the headers path.
        const QDir top(QLibraryInfo::path(QLibraryInfo::HeadersPath));
        const QStringList modules = top.entryList({"Qt*"}, QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &dir : modules) {
            const QString module = dir.mid(2);
            const QStringList files = QDir(top.filePath(dir)).entryList(QDir::Files);
            for (const QString &file : files) {
                qtModule.insert(file, module);
                qtModule.insert(dir + QLatin1Char('/') + file, module);
            }
        }
    }

    int qtHeaderCount() const { return int(qtModule.size()); }

    static QString allowed(const Rule &rule)
    {
        QStringList may = QStringList(rule.part) + rule.parts;
        for (const QString &m : rule.qtModules)
            may.append(QStringLiteral("Qt ") + m);
        may += rule.libraries;
        if (rule.systemHeaders)
            may.append(QStringLiteral("the operating system"));
        return may.join(QStringLiteral(", "));
    }

    // Why `include` (the text between the brackets or quotes) may not appear
    // in the file at `path`; empty when it may.
    QString offence(const QString &path, const QString &include, bool quoted) const
    {
        const QString part = partOf(path);
        const Rule *rule = ruleFor(part);
        if (!rule)
            return QString();
        const QString lib = thirdParty().value(include);
        if (!lib.isEmpty())
            return rule->libraries.contains(lib) ? QString() : describe(*rule, lib);
        if (quoted) {
            const QString target = partOf(include);
            if (!target.isEmpty()) {
                if (target == part || rule->parts.contains(target))
                    return QString();
                return describe(*rule, target);
            }
            // Generated next to the source, or a file of the same folder.
            if (include.endsWith(QLatin1String(".moc")) || include.startsWith(QLatin1String("moc_")))
                return QString();
            if (!include.contains(QLatin1Char('/')))
                return QString();
            return QStringLiteral("%1 is not a folder of the tree").arg(include);
        }
        const QString module = qtModule.value(include);
        if (rule->qtHeaders.contains(include))
            return QString();
        if (!module.isEmpty())
            return rule->qtModules.contains(module) ? QString() : describe(*rule, QStringLiteral("Qt ") + module);
        // The C++ standard library, and the compiler's own sanitizer interface.
        if (!include.contains(QLatin1Char('.')) && !include.contains(QLatin1Char('/')))
            return QString();
        if (include.startsWith(QLatin1String("sanitizer/")))
            return QString();
        return rule->systemHeaders ? QString() : describe(*rule, QStringLiteral("the operating system"));
    }

private:
    static QString describe(const Rule &rule, const QString &what)
    {
        return QStringLiteral("%1 may not use %2").arg(rule.part, what);
    }

    QHash<QString, QString> qtModule;
};

const QRegularExpression &includeLine()
{
    static const QRegularExpression re(QStringLiteral("^\\s*#\\s*include\\s*([<\"])([^>\"]+)[>\"]"));
    return re;
}

} // namespace

class TestLayering : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(checker.qtHeaderCount() > 100, "Qt's headers were not found");
        QVERIFY(QFileInfo::exists(QStringLiteral(PELORIX_SOURCE_DIR "/core")));
    }

    // The checker itself, on made-up includes.
    void rule_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("core: Qt Core") << "core/a.cpp"
                                       << "#include <QString>" << true;
        QTest::newRow("core: widget") << "core/a.cpp"
                                      << "#include <QWidget>" << false;
        QTest::newRow("core: widget, module path") << "core/a.h"
                                                   << "#include <QtWidgets/QWidget>" << false;
        QTest::newRow("core: widget, lower-case header") << "core/a.h"
                                                         << "# include <qwidget.h>" << false;
        QTest::newRow("core: a colour value") << "core/a.h"
                                              << "#include <QColor>" << true;
        QTest::newRow("core: other Qt Gui") << "core/a.h"
                                            << "#include <QImage>" << false;
        QTest::newRow("workflow: a colour value") << "workflow/a.h"
                                                  << "#include <QColor>" << true;
        QTest::newRow("workflow: a key sequence") << "workflow/a.h"
                                                  << "#include <QKeySequence>" << false;
        QTest::newRow("core: fftw") << "core/a.cpp"
                                    << "#include <fftw3.h>" << true;
        QTest::newRow("core: standard library") << "core/a.cpp"
                                                << "#include <vector>" << true;
        QTest::newRow("core: upward") << "core/a.cpp"
                                      << "#include \"devices/vnadevice.h\"" << false;
        QTest::newRow("devices: serial port") << "devices/a.cpp"
                                              << "#include <QSerialPort>" << true;
        QTest::newRow("devices: system header") << "devices/a.cpp"
                                                << "#include <sys/ioctl.h>" << false;
        QTest::newRow("platform: system header") << "platform/a.cpp"
                                                 << "#include <sys/ioctl.h>" << true;
        QTest::newRow("firmware: libusb") << "firmware/a.cpp"
                                          << "#include <libusb.h>" << false;
        QTest::newRow("calibration: serial port") << "calibration/a.cpp"
                                                  << "#include <QSerialPortInfo>" << false;
        QTest::newRow("i18n: widget") << "i18n/uitr.cpp"
                                      << "#include <QComboBox>" << false;
        QTest::newRow("i18n retranslate: widget") << "i18n/retranslate.cpp"
                                                  << "#include <QComboBox>" << true;
        QTest::newRow("workflow: lookup") << "workflow/a.cpp"
                                          << "#include \"i18n/uitr.h\"" << true;
        QTest::newRow("workflow: retranslation") << "workflow/a.cpp"
                                                 << "#include \"i18n/retranslate.h\"" << false;
        QTest::newRow("workflow: main window") << "workflow/a.cpp"
                                               << "#include \"app/mainwindow.h\"" << false;
        QTest::newRow("ui: sideways to charts") << "ui/a.cpp"
                                                << "#include \"charts/chartpane.h\"" << false;
        QTest::newRow("charts: ui") << "charts/a.cpp"
                                    << "#include \"ui/theme.h\"" << true;
        QTest::newRow("charts: app") << "charts/a.cpp"
                                     << "#include \"app/mainwindow.h\"" << false;
        QTest::newRow("ui: upward to app") << "ui/a.cpp"
                                           << "#include \"app/sidepanel.h\"" << false;
        QTest::newRow("app: everything") << "app/a.cpp"
                                         << "#include \"workflow/sweeploop.h\"" << true;
        QTest::newRow("moc file") << "core/a.cpp"
                                  << "#include \"a.moc\"" << true;
        QTest::newRow("tests are not checked") << "tests/a.cpp"
                                               << "#include <QWidget>" << true;
    }

    void rule()
    {
        QFETCH(QString, file);
        QFETCH(QString, line);
        QFETCH(bool, allowed);
        const QRegularExpressionMatch m = includeLine().match(line);
        QVERIFY(m.hasMatch());
        const QString why = checker.offence(file, m.captured(2), m.captured(1) == QLatin1String("\""));
        QVERIFY2(why.isEmpty() == allowed, qPrintable(why.isEmpty() ? QStringLiteral("allowed") : why));
    }

    void tree_data()
    {
        QTest::addColumn<QString>("part");
        for (const Rule &r : rules())
            QTest::newRow(qPrintable(r.part)) << r.part;
    }

    void tree()
    {
        QFETCH(QString, part);
        const QDir top(QStringLiteral(PELORIX_SOURCE_DIR));
        const QString folder = part.section(QLatin1Char('/'), 0, 0);
        QStringList paths;
        QDirIterator it(top.filePath(folder), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = top.relativeFilePath(it.next());
            if (partOf(path) == part)
                paths.append(path);
        }
        paths.sort();
        QStringList offences;
        for (const QString &path : qAsConst(paths)) {
            QFile file(top.filePath(path));
            QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(path));
            int lineNumber = 0;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine());
                ++lineNumber;
                const QRegularExpressionMatch m = includeLine().match(line);
                if (!m.hasMatch())
                    continue;
                const QString why = checker.offence(path, m.captured(2), m.captured(1) == QLatin1String("\""));
                if (!why.isEmpty())
                    offences.append(QStringLiteral("%1:%2: %3: %4").arg(path).arg(lineNumber).arg(line.trimmed(), why));
            }
        }
        const int files = int(paths.size());
        QVERIFY2(files > 0, qPrintable(QStringLiteral("no sources found for ") + part));
        for (const QString &o : qAsConst(offences))
            qWarning().noquote() << o;
        QVERIFY2(offences.isEmpty(),
                 qPrintable(QStringLiteral("%1 includes break the layering (listed above); %2 may use %3")
                                .arg(offences.size())
                                .arg(part, IncludeChecker::allowed(*ruleFor(part)))));
    }

private:
    IncludeChecker checker;
};

QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
