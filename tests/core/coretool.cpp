// Command-line access to the Touchstone and time-domain functions for the
// scikit-rf and numpy cross-checks (tests/core/*.py).
//   coretool read <file>                                 -> "twoport N", then points
//   coretool convert <in> <out> <s1p|s2p|csv> <ri|ma|db> <twoport 0|1>
//   coretool td <file> <mode> <window> <velocityFactor>  -> "time distance value"
#include "core/timedomain.h"
#include "core/touchstone.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

// Returns false after printing the reason to stderr, so the caller just has to choose its exit
// code.
static bool readSweep(const QString &path, QList<SweepPoint> *points, bool *twoPort)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return false;
    }
    QString error;
    if (!parseTouchstoneUtf8(file.readAll(), points, &error, twoPort)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    return true;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exit code 2 stands for wrong usage and 1 for a file that cannot be read or written. args[0]
    // is the program itself.
    if (args.size() < 3)
        return 2;
    QList<SweepPoint> points;
    bool twoPort = false;
    // The file is read before the command is looked at, so an unknown command with an unreadable
    // file ends with 1, not 2.
    if (!readSweep(args[2], &points, &twoPort))
        return 1;

    if (args[1] == QLatin1String("read")) {
        std::printf("twoport %d\n", twoPort ? 1 : 0);
        for (const SweepPoint &p : points) {
            // 17 significant digits bring a double back unchanged, so the comparison sees no
            // rounding from the text. S21 comes before S12, as in a Touchstone two-port line.
            std::printf("%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", p.frequency, p.s11.real(),
                        p.s11.imag(), p.s21.real(), p.s21.imag(), p.s12.real(), p.s12.imag(), p.s22.real(),
                        p.s22.imag());
        }
        return 0;
    }
    if (args[1] == QLatin1String("convert") && args.size() == 7) {
        const QString kind = args[4];
        // Anything but "ma" and "db" is written as RI; likewise a kind other than "s1p" and "s2p"
        // becomes CSV.
        const TouchstoneFormat format = args[5] == QLatin1String("ma") ? TouchstoneFormat::MA
            : args[5] == QLatin1String("db")                           ? TouchstoneFormat::DB
                                                                       : TouchstoneFormat::RI;
        const bool asTwoPort = args[6] == QLatin1String("1");
        const QStringList comments{QStringLiteral("written by coretool")};
        const QByteArray text = kind == QLatin1String("s1p") ? exportS1pUtf8(points, 50, format, comments)
            : kind == QLatin1String("s2p")                   ? exportS2pUtf8(points, 50, format, comments, asTwoPort)
                                                             : exportCsv(points, asTwoPort).toUtf8();
        // QSaveFile writes to a temporary file and replaces the target in commit(), which also
        // reports a failed write. An existing file survives an error.
        QSaveFile out(args[3]);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
            return 1;
        out.write(text);
        return out.commit() ? 0 : 1;
    }
    if (args[1] == QLatin1String("td") && args.size() == 6) {
        TimeDomainSettings settings;
        settings.mode = args[3].toInt();
        settings.window = args[4].toInt();
        settings.velocityFactor = args[5].toDouble();
        for (const TimeDomainPoint &p : timeDomainTransform(points, settings))
            std::printf("%.17g %.17g %.17g\n", p.time, p.distance, p.value);
        return 0;
    }
    // Reached by an unknown command or a wrong number of arguments.
    return 2;
}
