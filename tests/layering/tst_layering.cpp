// Every product folder includes only what the layering allows: our own
// libraries below it, the Qt modules and the third-party libraries of its
// row, the C++ standard library, and operating-system headers only in
// platform/. The wire formats of the device families include no transport.
// Every product target's CMake link line names only what its row allows,
// and every part of the tree its sources include. Inside workflow/, rules,
// stores, models and the composer include only downward. Reads the source tree;
// tests/ and bench/ are not checked.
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

// What one part of the tree may include and link. A part is a folder, except
// that i18n/retranslate.* (live retranslation) and the devices' wire formats
// (devices/**/*protocol.*: pure functions over bytes) are parts of their own. A part that may use devices/ may use the
// wire formats too.
struct Rule {
    // The key of the row, as partOf() returns it. For an ordinary part it is the folder's own
    // name.
    QString part;
    // Not followed further: app lists core itself even though it also lists workflow, which has
    // core in its own row.
    QStringList parts;     // project parts it may include (its own always)
    // Written without "Qt" in front, because the header table and the link check both strip their
    // prefix, from "QtCore" and from "Qt6::Core", before they compare.
    QStringList qtModules; // "Core", "Widgets", ...
    // The names must match the values of thirdParty() and importedLibraries(), or the permission
    // has no effect.
    QStringList libraries; // "fftw", "libusb", "qcustomplot"
    bool systemHeaders = false;
    // Compared with the whole include text, so "QColor" permits <QColor> but not <QtGui/QColor>.
    // The module it belongs to may then be linked as well, see linkOffence().
    QStringList qtHeaders{}; // single headers of modules the part may not use otherwise
};

// The table is built on the first call and lives until the program ends, so ruleFor() can hand out
// pointers to its rows. Each row also becomes a row of the tree test and names a CMake file to
// check; a new part needs nothing more for those two.
const QList<Rule> &rules()
{
    static const QList<Rule> table = {
        // A trace's colour is a QColor value, shared by the charts and the
        // display model; nothing else of Qt Gui.
        {"core", {}, {"Core"}, {"fftw"}, false, {"QColor"}},
        {"platform", {}, {"Core", "SerialPort"}, {"libusb", "fontconfig"}, true},
        // No port, no USB, no serial link: bytes in, values out.
        {"devices/protocol", {"core"}, {"Core"}, {}},
        {"devices", {"core", "platform", "devices/protocol"}, {"Core", "SerialPort"}, {}},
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

// Returns null for an unknown part. partOf() uses that to tell which folders are checked, and the
// checkers must test for it before they read the rule.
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
    // Has to come before the folder test, which would put these files into plain i18n, where Gui
    // and Widgets are not allowed.
    if (path.startsWith(QLatin1String("i18n/retranslate.")))
        return QStringLiteral("i18n/retranslate");
    // The optional middle group accepts any depth below devices/.
    // "devices/tamsel/tamselprotocol.h" matches; "devices/seriallink.h" does not and falls through
    // to the part "devices".
    static const QRegularExpression wireFormat(QStringLiteral("^devices/(.+/)?[^/]*protocol\\.(h|cpp)$"));
    if (wireFormat.match(path).hasMatch())
        return QStringLiteral("devices/protocol");
    const QString folder = path.section(QLatin1Char('/'), 0, 0);
    // The slash is required so that a bare file name is not taken for a folder. "core/crc32.h"
    // gives "core", while "a.h" and "tests/a.cpp" give an empty string.
    if (path.contains(QLatin1Char('/')) && ruleFor(folder))
        return folder;
    return QString();
}

// Maps the exact text of an include to a library name as used in Rule. A header spelled in another
// way is not recognized here and goes on to the later tests of offence().
const QHash<QString, QString> &thirdParty()
{
    static const QHash<QString, QString> table = {
        {"fftw3.h", "fftw"},
        {"libusb.h", "libusb"},
        {"libusb-1.0/libusb.h", "libusb"},
        {"qcustomplot.h", "qcustomplot"},
        {"fontconfig/fontconfig.h", "fontconfig"},
    };
    return table;
}

// What a product target builds; a program belongs to the part of its main.
const QHash<QString, QString> &targetParts()
{
    // Read in both directions: from target to part when a link line is checked, and from part to
    // target when linkLines() looks for the library a source needs. No target stands for
    // devices/protocol, so linkLines() replaces that part by devices first.
    static const QHash<QString, QString> table = {
        {"pelorix_core", "core"},
        {"pelorix_platform", "platform"},
        {"pelorix_devices", "devices"},
        {"pelorix_calibration", "calibration"},
        {"pelorix_i18n", "i18n"},
        {"pelorix_retranslate", "i18n/retranslate"},
        {"pelorix_ui", "ui"},
        {"pelorix_charts", "charts"},
        {"pelorix_firmware", "firmware"},
        {"pelorix_workflow", "workflow"},
        {"pelorix_app", "app"},
        {"pelorix", "app"},
    };
    return table;
}

// The imported targets of the third-party libraries.
const QHash<QString, QString> &importedLibraries()
{
    // Only for names that start with neither "pelorix_" nor "Qt6::"; linkOffence() handles those
    // two before it looks here.
    static const QHash<QString, QString> table = {
        {"PkgConfig::FFTW3", "fftw"},
        {"PkgConfig::LIBUSB", "libusb"},
        {"PkgConfig::FONTCONFIG", "fontconfig"},
        {"QCustomPlotQt6::QCustomPlotQt6", "qcustomplot"},
    };
    return table;
}

// One call of a CMake command: its name and its arguments, quotes removed.
struct CMakeCall {
    // In lower case, since CMake does not distinguish case in command names.
    QString command;
    // Quoted text is one argument even with blanks in it: set(y "a b") has the two arguments y and
    // a b.
    QStringList arguments;
};

// The calls of a CMake file, comments skipped. Enough of the language for
// the project's own files: bracket arguments are not used there.
QList<CMakeCall> cmakeCalls(const QString &text)
{
    QList<CMakeCall> calls;
    int i = 0;
    const int n = int(text.size());
    // Stops on the line break and does not consume it, so the callers' loops meet it as ordinary
    // white space.
    auto skipComment = [&] {
        while (i < n && text.at(i) != QLatin1Char('\n'))
            ++i;
    };
    // The outer loop looks for a word followed by an opening parenthesis; the inner one then
    // collects arguments up to the matching closing one. Both advance the same index.
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('#')) {
            skipComment();
            continue;
        }
        if (!(c.isLetter() || c == QLatin1Char('_'))) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < n && (text.at(i).isLetterOrNumber() || text.at(i) == QLatin1Char('_')))
            ++i;
        CMakeCall call{text.mid(start, i - start).toLower(), {}};
        while (i < n && text.at(i).isSpace())
            ++i;
        // A word without a parenthesis is no call. The index already stands behind it, so the
        // search goes on from there.
        if (i >= n || text.at(i) != QLatin1Char('('))
            continue;
        ++i;
        // Counts open parentheses, so that a nested pair does not end the call. Inner parentheses
        // become part of the argument's text: if((A) AND B) yields (A), AND and B.
        int depth = 1;
        QString argument;
        // Kept apart from the text itself, because "" is an argument although it adds no
        // characters.
        bool inArgument = false;
        auto endArgument = [&] {
            if (inArgument)
                call.arguments.append(argument);
            argument.clear();
            inArgument = false;
        };
        while (i < n && depth > 0) {
            const QChar d = text.at(i);
            // Everything up to the closing quote goes into the current argument, so blanks,
            // parentheses and # lose their meaning there. The EXCLUDE pattern with its (cpp|h)
            // depends on this.
            if (d == QLatin1Char('"')) {
                inArgument = true;
                for (++i; i < n && text.at(i) != QLatin1Char('"'); ++i) {
                    // Drops the backslash and keeps the character after it, so an escaped quote
                    // does not end the text and \\. becomes \.
                    if (text.at(i) == QLatin1Char('\\') && i + 1 < n)
                        ++i;
                    argument.append(text.at(i));
                }
                // Steps over the closing quote. If the text ended inside the quotes, the index is
                // now beyond n, which is why the loops test i < n before they read.
                ++i;
                continue;
            }
            // A comment may stand between the arguments of a call. It ends the argument before it,
            // and reading goes on in the next line.
            if (d == QLatin1Char('#')) {
                endArgument();
                skipComment();
                continue;
            }
            if (d == QLatin1Char('(')) {
                ++depth;
            } else if (d == QLatin1Char(')')) {
                // Leaves the index on the closing parenthesis; it is stepped over after the loop.
                if (--depth == 0)
                    break;
            } else if (d.isSpace()) {
                endArgument();
                ++i;
                continue;
            }
            inArgument = true;
            argument.append(d);
            ++i;
        }
        // The last argument usually touches the closing parenthesis, as in "Qt6::Widgets)", so no
        // blank has ended it yet.
        endArgument();
        ++i;
        calls.append(call);
    }
    return calls;
}

// Every target a CMake file defines or links, with what it links.
QHash<QString, QStringList> cmakeLinks(const QString &text)
{
    // These words say how something is linked or built and are not dependencies themselves.
    static const QStringList keywords = {"PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED", "OBJECT"};
    QHash<QString, QStringList> links;
    for (const CMakeCall &call : cmakeCalls(text)) {
        // This command names a target and its links in one call, so its arguments are read like
        // those of target_link_libraries, apart from EXCLUDE.
        const bool library = call.command == QLatin1String("pelorix_library");
        if (call.arguments.isEmpty()
            || !(library || call.command == QLatin1String("target_link_libraries")
                 || call.command == QLatin1String("add_library") || call.command == QLatin1String("add_executable")))
            continue;
        // The entry is created even when nothing is linked, so a target that is only defined still
        // reaches linkLines(). Several calls for one target add to the same list.
        QStringList &deps = links[call.arguments.first()];
        // What follows the target name in add_library and add_executable are source files, which
        // must not be taken for links.
        if (!library && call.command != QLatin1String("target_link_libraries"))
            continue;
        for (int k = 1; k < call.arguments.size(); ++k) {
            const QString &a = call.arguments.at(k);
            // The pattern after EXCLUDE selects files. Without the extra step it would be reported
            // as an unknown library.
            if (library && a == QLatin1String("EXCLUDE")) {
                ++k; // its pattern
                continue;
            }
            if (!keywords.contains(a))
                deps.append(a);
        }
    }
    return links;
}

// Judges single includes and single link dependencies against the rules. The constructor learns
// from the Qt installation which header belongs to which module; after that the object is only
// read, so one instance serves all tests. A check answers with an empty string for "allowed" and
// otherwise with a reason that goes straight into the test output.
class IncludeChecker {
public:
    IncludeChecker()
    {
        // Every Qt module's headers sit in Qt<Module>/ under the headers path.
        const QDir top(QLibraryInfo::path(QLibraryInfo::HeadersPath));
        const QStringList modules = top.entryList({"Qt*"}, QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &dir : modules) {
            const QString module = dir.mid(2);
            // Takes only the files directly in the module's folder; headers in its subfolders do
            // not enter the table.
            const QStringList files = QDir(top.filePath(dir)).entryList(QDir::Files);
            for (const QString &file : files) {
                // Both spellings are entered, so <QWidget> and <QtWidgets/QWidget> lead to the
                // same module, "Widgets".
                qtModule.insert(file, module);
                qtModule.insert(dir + QLatin1Char('/') + file, module);
            }
        }
    }

    // Counts spellings, not files, as a header is entered with and without its folder. It serves
    // as a check that the headers were found at all.
    int qtHeaderCount() const { return int(qtModule.size()); }

    // Puts the row into words for the failure message of tree(). For core that is "core, Qt Core,
    // fftw".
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
        // Files outside the checked folders have no rule and may include what they like; the row
        // with tests/a.cpp relies on it.
        if (!rule)
            return QString();
        // Asked before anything else, because "libusb-1.0/libusb.h" would otherwise count as an
        // operating-system header and be allowed in a part that may use those but not the library.
        const QString lib = thirdParty().value(include);
        if (!lib.isEmpty())
            return rule->libraries.contains(lib) ? QString() : describe(*rule, lib);
        // Quoted names are paths from the top of the tree, so partOf() can sort them in the same
        // way as the including file.
        if (quoted) {
            const QString target = partOf(include);
            if (!target.isEmpty()) {
                if (mayUsePart(*rule, target))
                    return QString();
                return describe(*rule, target);
            }
            // Generated next to the source, or a file of the same folder.
            if (include.endsWith(QLatin1String(".moc")) || include.startsWith(QLatin1String("moc_")))
                return QString();
            if (!include.contains(QLatin1Char('/')))
                return QString();
            // A path with a slash whose folder has no rule, for instance a misspelled folder or
            // one that is not a product folder.
            return QStringLiteral("%1 is not a folder of the tree").arg(include);
        }
        const QString module = qtModule.value(include);
        // Comes before the module test, which would refuse the header: QColor is part of Gui, and
        // core and workflow do not list Gui.
        if (rule->qtHeaders.contains(include))
            return QString();
        if (!module.isEmpty())
            return rule->qtModules.contains(module) ? QString() : describe(*rule, QStringLiteral("Qt ") + module);
        // The C++ standard library, and the compiler's own sanitizer interface.
        if (!include.contains(QLatin1Char('.')) && !include.contains(QLatin1Char('/')))
            return QString();
        if (include.startsWith(QLatin1String("sanitizer/")))
            return QString();
        // Whatever is left counts as an operating-system header: <sys/ioctl.h> is accepted in
        // platform/ and refused in devices/.
        return rule->systemHeaders ? QString() : describe(*rule, QStringLiteral("the operating system"));
    }

    // A part that lists devices gets the wire formats with it: workflow may include
    // orvaneprotocol.h, firmware may not. It does not work the other way round, so a wire format
    // cannot reach the rest of devices/.
    static bool mayUsePart(const Rule &rule, const QString &target)
    {
        return target == rule.part || rule.parts.contains(target)
            || (target == QLatin1String("devices/protocol") && rule.parts.contains(QLatin1String("devices")));
    }

    // Why the target of `part` may not link `dependency` (a name of a
    // target_link_libraries line); empty when it may.
    QString linkOffence(const QString &part, const QString &dependency) const
    {
        const Rule *rule = ruleFor(part);
        if (!rule)
            return QStringLiteral("%1 is not a part of the tree").arg(part);
        // The prefix marks our own libraries. One that is missing from targetParts() is refused
        // even for app, so a new library has to be entered there before anything can link it.
        if (dependency.startsWith(QLatin1String("pelorix_"))) {
            const QString target = targetParts().value(dependency);
            if (target.isEmpty())
                return QStringLiteral("%1 is not a library of the tree").arg(dependency);
            return mayUsePart(*rule, target) ? QString() : describe(*rule, target);
        }
        if (dependency.startsWith(QLatin1String("Qt6::"))) {
            // Cuts off the five characters of "Qt6::", which leaves the name as Rule::qtModules
            // has it.
            const QString module = dependency.mid(5);
            if (rule->qtModules.contains(module))
                return QString();
            // A single permitted header still needs its module at link time. QColor lets workflow
            // link Qt6::Gui, while offence() goes on refusing the other headers of that module.
            for (const QString &header : rule->qtHeaders) {
                if (qtModule.value(header) == module)
                    return QString();
            }
            return describe(*rule, QStringLiteral("Qt ") + module);
        }
        // Names must match exactly, so a generator expression around a target name ends here as
        // unknown, whatever target it names.
        const QString lib = importedLibraries().value(dependency);
        if (lib.isEmpty())
            return QStringLiteral("%1 is not a known library").arg(dependency);
        return rule->libraries.contains(lib) ? QString() : describe(*rule, lib);
    }

private:
    static QString describe(const Rule &rule, const QString &what)
    {
        return QStringLiteral("%1 may not use %2").arg(rule.part, what);
    }

    // Header as it may be written in an include, to its module without "Qt": "QWidget" to
    // "Widgets".
    QHash<QString, QString> qtModule;
};

// Captures the opening bracket or quote first and the name second. The pattern is tied to the
// start of the line, so an include behind // does not count, while "# include" does. Lines are
// matched as text, so includes inside an #if count whether or not they are compiled.
const QRegularExpression &includeLine()
{
    static const QRegularExpression re(QStringLiteral("^\\s*#\\s*include\\s*([<\"])([^>\"]+)[>\"]"));
    return re;
}

// One include of a source file of the tree.
struct Include {
    // Relative to the top of the tree with forward slashes, the form partOf() and workflowLayer()
    // expect.
    QString path;
    int line = 0;
    QString text; // the whole line, trimmed
    QString name; // between the brackets or quotes
    bool quoted = false;
};

// The sources of a part, relative to the top of the tree, sorted.
QStringList sourcesOf(const QString &part)
{
    const QDir top(QStringLiteral(PELORIX_SOURCE_DIR));
    // A part such as "i18n/retranslate" is not a folder, so the walk covers the whole of i18n/ and
    // partOf() then picks the files. Two parts may share a walk but never a file.
    const QString folder = part.section(QLatin1Char('/'), 0, 0);
    QStringList paths;
    QDirIterator it(top.filePath(folder), {"*.h", "*.cpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = top.relativeFilePath(it.next());
        if (partOf(path) == part)
            paths.append(path);
    }
    // QDirIterator promises no order; sorting keeps the messages the same from run to run.
    paths.sort();
    return paths;
}

// Every include of the part's sources; false when a file cannot be read.
bool includesOf(const QString &part, QList<Include> *includes)
{
    const QDir top(QStringLiteral(PELORIX_SOURCE_DIR));
    for (const QString &path : sourcesOf(part)) {
        QFile file(top.filePath(path));
        // Gives up at the first file that cannot be opened. The caller has to test the result,
        // since the list then holds only the includes found so far.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        int lineNumber = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++lineNumber;
            const QRegularExpressionMatch m = includeLine().match(line);
            if (m.hasMatch())
                includes->append(
                    {path, lineNumber, line.trimmed(), m.captured(2), m.captured(1) == QLatin1String("\"")});
        }
    }
    return true;
}

// The CMake files of the product folders.
QStringList productCMakeFiles()
{
    QStringList files;
    for (const Rule &r : rules()) {
        const QString file = r.part.section(QLatin1Char('/'), 0, 0) + QStringLiteral("/CMakeLists.txt");
        // Parts that share a folder share its CMake file: i18n and i18n/retranslate both lead to
        // i18n/CMakeLists.txt, which is to be checked once.
        if (!files.contains(file))
            files.append(file);
    }
    return files;
}

// The layers inside workflow/, lowest first: pure rules and the values and
// interfaces they take, the stores that read and write files, the stateful
// models, and the composer that wires the models together. A file includes
// only its own layer and those below it.
int workflowLayer(const QString &path)
{
    // The position in this list is the layer: rules 0, storage 1, models 2.
    static const QStringList layers = {"workflow/rules/", "workflow/storage/", "workflow/models/"};
    for (int i = 0; i < layers.size(); ++i) {
        if (path.startsWith(layers.at(i)))
            return i;
    }
    // Anything else under workflow/ gets 3, the composer's layer, and paths outside get -1. An
    // unknown subfolder therefore also becomes 3; workflowLayers() sorts those out by file name.
    return path.startsWith(QLatin1String("workflow/")) ? int(layers.size()) : -1;
}

// Why a quoted include of a workflow file breaks the layers inside
// workflow/; empty when it does not.
QString workflowOffence(const QString &path, const QString &name)
{
    const int from = workflowLayer(path);
    const int to = workflowLayer(name);
    // Includes from or to other folders have no layer and are left to IncludeChecker::offence().
    // The same layer is allowed, so a model may include another model.
    if (from < 0 || to < 0 || to <= from)
        return QString();
    // Indexed by layer, so it needs one entry more than the folders in workflowLayer(). A rule (0)
    // that includes a store (1) gives "a rule may not include a store".
    static const QStringList names = {"a rule", "a store", "a model", "the composer"};
    return QStringLiteral("%1 may not include %2").arg(names.at(from), names.at(to));
}
} // namespace

// Runs the layering checks in two steps: each checker is first tried on made-up input with known
// answers, then turned on the real sources and CMake files. The scans collect all offences before
// they fail, so one run shows the full list. They also insist on having found something to check,
// because an empty scan would otherwise pass.
class TestLayering : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without the header table, <QWidget> would have neither module, dot nor slash and would
        // pass for a standard header. A failure here makes QtTest skip the other tests.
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
        // The header table is filled from the file names in Qt's folders, which include the
        // lower-case ones, so this spelling is no way around the rule.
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
        // The including file is a wire format by its name, so its own narrow row applies and not
        // that of devices/, which would allow this.
        QTest::newRow("wire format: a transport") << "devices/keldor/keldorprotocol.cpp"
                                                  << "#include \"devices/keldor/keldortransport.h\"" << false;
        QTest::newRow("wire format: the serial link") << "devices/tamsel/tamselprotocol.h"
                                                      << "#include \"devices/seriallink.h\"" << false;
        QTest::newRow("wire format: a serial port") << "devices/orvane/orvaneprotocol.h"
                                                    << "#include <QSerialPort>" << false;
        QTest::newRow("wire format: core") << "devices/orvane/orvaneprotocol.cpp"
                                           << "#include \"core/crc32.h\"" << true;
        QTest::newRow("driver: its wire format") << "devices/tamsel/tamseldevice.cpp"
                                                 << "#include \"devices/tamsel/tamselprotocol.h\"" << true;
        QTest::newRow("workflow: a wire format") << "workflow/a.cpp"
                                                 << "#include \"devices/orvane/orvaneprotocol.h\"" << true;
        QTest::newRow("firmware: a wire format") << "firmware/a.cpp"
                                                 << "#include \"devices/keldor/keldorprotocol.h\"" << false;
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
        // Files generated by moc are named without a folder and belong to whichever part includes
        // them.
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
        // Reads the row with the same expression as the real scan, so the rows test the pattern
        // together with the rules.
        const QRegularExpressionMatch m = includeLine().match(line);
        QVERIFY(m.hasMatch());
        const QString why = checker.offence(file, m.captured(2), m.captured(1) == QLatin1String("\""));
        // An offence where none was expected shows its reason; a missing one shows "allowed".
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
        QList<Include> includes;
        QVERIFY2(includesOf(part, &includes), qPrintable(part));
        QStringList offences;
        for (const Include &inc : std::as_const(includes)) {
            const QString why = checker.offence(inc.path, inc.name, inc.quoted);
            if (!why.isEmpty())
                offences.append(QStringLiteral("%1:%2: %3: %4").arg(inc.path).arg(inc.line).arg(inc.text, why));
        }
        // A part without files would have no offences either, so a moved or renamed folder has to
        // fail here.
        const int files = int(sourcesOf(part).size());
        QVERIFY2(files > 0, qPrintable(QStringLiteral("no sources found for ") + part));
        // Each offence is printed on its own line; the check below then fails once, with their
        // number and what the part may use.
        for (const QString &o : std::as_const(offences))
            qWarning().noquote() << o;
        QVERIFY2(offences.isEmpty(),
                 qPrintable(QStringLiteral("%1 includes break the layering (listed above); %2 may use %3")
                                .arg(offences.size())
                                .arg(part, IncludeChecker::allowed(*ruleFor(part)))));
    }

    // The pages and dialogs show what the models hand them: nothing of a
    // device reaches them but through the workflow.
    void viewsIncludeNoDevice()
    {
        QList<Include> includes;
        QVERIFY(includesOf(QStringLiteral("app"), &includes));
        // Matches everything in app/pages/ and app/dialogs/, and files directly in app/ whose base
        // name ends in "dialog".
        static const QRegularExpression view(QStringLiteral("^app/(pages/|dialogs/|[^/]*dialog\\.)"));
        QStringList offences;
        int views = 0;
        QString last;
        for (const Include &inc : std::as_const(includes)) {
            if (!view.match(inc.path).hasMatch())
                continue;
            // includesOf() lists the includes file by file, so a change of path means a new file.
            // A view without includes is not counted.
            if (inc.path != last) {
                ++views;
                last = inc.path;
            }
            // The row for app allows devices/, so tree() does not report these; the narrower rule
            // for views exists only here.
            if (inc.quoted && inc.name.startsWith(QLatin1String("devices/")))
                offences.append(QStringLiteral("%1:%2: %3").arg(inc.path).arg(inc.line).arg(inc.text));
        }
        // Guards the pattern: if the folders were renamed, nothing would match and the test would
        // pass without having checked a view.
        QVERIFY2(views > 10, "the pages and dialogs were not found");
        QVERIFY2(offences.isEmpty(), qPrintable(offences.join(QLatin1Char('\n'))));
    }

    // The layers inside workflow/, on made-up includes.
    void workflowRule_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("rule: a rule") << "workflow/rules/a.cpp"
                                      << "workflow/rules/b.h" << true;
        QTest::newRow("rule: a store") << "workflow/rules/a.cpp"
                                       << "workflow/storage/b.h" << false;
        QTest::newRow("rule: a model") << "workflow/rules/a.h"
                                       << "workflow/models/b.h" << false;
        QTest::newRow("store: a rule") << "workflow/storage/a.cpp"
                                       << "workflow/rules/b.h" << true;
        QTest::newRow("store: a model") << "workflow/storage/a.cpp"
                                        << "workflow/models/b.h" << false;
        QTest::newRow("model: a store") << "workflow/models/a.cpp"
                                        << "workflow/storage/b.h" << true;
        QTest::newRow("model: a model") << "workflow/models/a.cpp"
                                        << "workflow/models/b.h" << true;
        QTest::newRow("model: the composer") << "workflow/models/a.cpp"
                                             << "workflow/windowmodels.h" << false;
        QTest::newRow("composer: a model") << "workflow/windowmodels.cpp"
                                           << "workflow/models/b.h" << true;
        // workflowOffence() has no opinion on paths outside workflow/, so this is allowed here
        // whatever the table of parts says.
        QTest::newRow("model: core") << "workflow/models/a.cpp"
                                     << "core/sweeppoint.h" << true;
    }

    void workflowRule()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        const QString why = workflowOffence(file, name);
        QVERIFY2(why.isEmpty() == allowed, qPrintable(why.isEmpty() ? QStringLiteral("allowed") : why));
    }

    // Rules include no model and no store, stores no model, and no model
    // includes the composer; every workflow file sits in one of the layers.
    void workflowLayers()
    {
        QList<Include> includes;
        QVERIFY(includesOf(QStringLiteral("workflow"), &includes));
        QStringList offences;
        QSet<int> layersSeen;
        for (const QString &path : sourcesOf(QStringLiteral("workflow"))) {
            layersSeen.insert(workflowLayer(path));
            // Layer 3 is also what a file in an unknown place gets. Only names beginning with
            // "windowmodels" are accepted as the composer; the rest are reported.
            if (workflowLayer(path) == 3 && !QFileInfo(path).baseName().startsWith(QLatin1String("windowmodels")))
                offences.append(QStringLiteral("%1 is in no layer of workflow/").arg(path));
        }
        for (const Include &inc : std::as_const(includes)) {
            const QString why = inc.quoted ? workflowOffence(inc.path, inc.name) : QString();
            if (!why.isEmpty())
                offences.append(QStringLiteral("%1:%2: %3: %4").arg(inc.path).arg(inc.line).arg(inc.text, why));
        }
        // Each of the four layers must hold at least one file, or its folder name in
        // workflowLayer() no longer fits the tree.
        QCOMPARE(layersSeen.size(), 4);
        QVERIFY2(offences.isEmpty(), qPrintable(offences.join(QLatin1Char('\n'))));
    }

    // The checker of link lines, on made-up dependencies.
    void linkRule_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("dependency");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("core: Qt Core") << "core"
                                       << "Qt6::Core" << true;
        QTest::newRow("core: fftw") << "core"
                                    << "PkgConfig::FFTW3" << true;
        QTest::newRow("core: widgets") << "core"
                                       << "Qt6::Widgets" << false;
        QTest::newRow("core: upward") << "core"
                                      << "pelorix_devices" << false;
        // Allowed through the single header QColor; Gui is not among the modules of workflow.
        QTest::newRow("workflow: Qt Gui for its colours") << "workflow"
                                                          << "Qt6::Gui" << true;
        QTest::newRow("workflow: the charts") << "workflow"
                                              << "pelorix_charts" << false;
        QTest::newRow("firmware: devices") << "firmware"
                                           << "pelorix_devices" << false;
        QTest::newRow("devices: libusb") << "devices"
                                         << "PkgConfig::LIBUSB" << false;
        QTest::newRow("platform: libusb") << "platform"
                                          << "PkgConfig::LIBUSB" << true;
        QTest::newRow("ui: sideways to charts") << "ui"
                                                << "pelorix_charts" << false;
        QTest::newRow("ui: upward to app") << "ui"
                                           << "pelorix_app" << false;
        QTest::newRow("charts: QCustomPlot") << "charts"
                                             << "QCustomPlotQt6::QCustomPlotQt6" << true;
        QTest::newRow("app: the models") << "app"
                                         << "pelorix_workflow" << true;
        // Refused although core itself is allowed: such an expression links nothing when the
        // target is absent, and the check wants plain names.
        QTest::newRow("a library only if it exists") << "calibration"
                                                     << "$<TARGET_NAME_IF_EXISTS:pelorix_core>" << false;
        QTest::newRow("an unknown library") << "app"
                                            << "pelorix_gadgets" << false;
    }

    void linkRule()
    {
        QFETCH(QString, part);
        QFETCH(QString, dependency);
        QFETCH(bool, allowed);
        const QString why = checker.linkOffence(part, dependency);
        QVERIFY2(why.isEmpty() == allowed, qPrintable(why.isEmpty() ? QStringLiteral("allowed") : why));
    }

    // The reader of link lines, on a made-up CMake file.
    void cmakeReading()
    {
        // Holds the cases the reader must get right: a call inside a comment, an EXCLUDE pattern
        // with parentheses, a call across two lines, a comment between arguments, and commands
        // that have nothing to do with linking.
        const QString text =
            QStringLiteral("# pelorix_library(pelorix_fake PUBLIC pelorix_app)\n"
                           "pelorix_library(pelorix_i18n PUBLIC Qt6::Core EXCLUDE \"/retranslate\\\\.(cpp|h)$\")\n"
                           "add_library(pelorix_retranslate STATIC retranslate.cpp\n    retranslate.h)\n"
                           "target_link_libraries(pelorix_retranslate PUBLIC Qt6::Core # why\n"
                           "    PRIVATE pelorix_i18n Qt6::Widgets)\n"
                           "if(X)\n    set(y \"a b\")\nendif()\n");
        const QHash<QString, QStringList> links = cmakeLinks(text);
        // Only the two real targets remain. pelorix_fake stands in a comment, and if, set and
        // endif define no target.
        QCOMPARE(links.size(), 2);
        QCOMPARE(links.value("pelorix_i18n"), QStringList{"Qt6::Core"});
        // The source files of add_library are missing from the list, and so are PUBLIC and
        // PRIVATE; the comment in mid-call has not cut off the second line.
        QCOMPARE(links.value("pelorix_retranslate"), (QStringList{"Qt6::Core", "pelorix_i18n", "Qt6::Widgets"}));
    }

    void linkLines_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString &file : productCMakeFiles())
            QTest::newRow(qPrintable(file)) << file;
    }

    // Each product target links only what its part may use, and every part
    // of the tree its sources include, so that it builds without leaning on
    // what its users happen to link.
    void linkLines()
    {
        QFETCH(QString, file);
        QFile cmake(QDir(QStringLiteral(PELORIX_SOURCE_DIR)).filePath(file));
        QVERIFY2(cmake.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file));
        const QHash<QString, QStringList> links = cmakeLinks(QString::fromUtf8(cmake.readAll()));
        // A file in which no target is recognized would pass every check below.
        QVERIFY2(!links.isEmpty(), qPrintable(QStringLiteral("no targets in ") + file));
        QStringList offences;
        for (auto it = links.cbegin(); it != links.cend(); ++it) {
            const QString part = targetParts().value(it.key());
            // A new target has to be entered in targetParts() before its links can be judged.
            if (part.isEmpty()) {
                offences.append(QStringLiteral("%1 is not a target of the tree").arg(it.key()));
                continue;
            }
            for (const QString &dependency : it.value()) {
                const QString why = checker.linkOffence(part, dependency);
                if (!why.isEmpty())
                    offences.append(QStringLiteral("%1 links %2: %3").arg(it.key(), dependency, why));
            }
            // The program links its library, which links the rest.
            if (it.key() == QLatin1String("pelorix"))
                continue;
            QList<Include> includes;
            QVERIFY2(includesOf(part, &includes), qPrintable(part));
            QSet<QString> needed;
            for (const Include &inc : std::as_const(includes)) {
                // Only quoted includes can name a part of the tree. Names without a folder give an
                // empty string and need no library.
                const QString used = inc.quoted ? partOf(inc.name) : QString();
                if (!used.isEmpty() && used != part)
                    needed.insert(used == QLatin1String("devices/protocol") ? QStringLiteral("devices") : used);
            }
            // Needed after the replacement above: a driver that includes its own wire format has
            // just added "devices" to the needs of devices itself.
            needed.remove(part);
            for (const QString &used : std::as_const(needed)) {
                // Looks the table up backwards, from the part to the library that has to be on the
                // link line.
                const QString target = targetParts().key(used);
                // The library must be named on this target's own line. Getting it through another
                // library does not count.
                if (!it.value().contains(target))
                    offences.append(QStringLiteral("%1 includes %2 but does not link %3").arg(it.key(), used, target));
            }
        }
        // QHash has no fixed order, so the messages are sorted to be the same in each run.
        offences.sort();
        for (const QString &o : std::as_const(offences))
            qWarning().noquote() << o;
        QVERIFY2(offences.isEmpty(),
                 qPrintable(QStringLiteral("%1 link lines of %2 break the layering (listed above)")
                                .arg(offences.size())
                                .arg(file)));
    }

private:
    // Built with the test object, so Qt's header folders are read once for all tests.
    IncludeChecker checker;
};

QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
