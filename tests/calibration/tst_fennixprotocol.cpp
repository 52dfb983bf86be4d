// The Fennix module's text protocol as pure functions: option lines,
// coefficient listings, standard names and the port read-back rule.
#include "calibration/fennixprotocol.h"

#include <QtTest>

using cd = std::complex<double>;

// Lets QVariant hold complex values, which addColumn and QFETCH need for the "first" column.
Q_DECLARE_METATYPE(cd)

class TestFennixProtocol : public QObject {
    Q_OBJECT

private slots:
    // Words that are neither a unit nor a format, such as S, R and 50, are passed over. The line
    // may use either case and needs no blank after the # sign.
    void optionLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("multiplier");
        QTest::addColumn<int>("format");
        QTest::newRow("touchstone style") << "# MHZ S MA R 50" << true << 1e6 << int(FennixMA);
        QTest::newRow("lower case") << "# ghz ri" << true << 1e9 << int(FennixRI);
        QTest::newRow("kHz dB") << "#KHZ DB" << true << 1e3 << int(FennixDB);
        // KHZ and DB are overwritten by the later HZ and RI, so the multiplier ends as 1 and not
        // 1e3.
        QTest::newRow("last unit and format win") << "# KHZ DB HZ RI" << true << 1.0 << int(FennixRI);
        // An option line has to name both a unit and a format. The defaults apply when there is no
        // option line at all, and don't fill in a missing half.
        QTest::newRow("no format") << "# HZ" << false << 0.0 << 0;
        QTest::newRow("no unit") << "# S RI R 50" << false << 0.0 << 0;
    }
    // The outputs start at -1, a value that no row expects, so a failure that still wrote the
    // multiplier would show.
    void optionLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, ok);
        QFETCH(double, multiplier);
        QFETCH(int, format);
        double gotMultiplier = -1;
        int gotFormat = -1;
        QString error;
        QCOMPARE(parseFennixOptionLine(line, &gotMultiplier, &gotFormat, &error), ok);
        if (ok) {
            QCOMPARE(gotMultiplier, multiplier);
            QCOMPARE(gotFormat, format);
            QVERIFY(error.isEmpty());
        } else {
            QCOMPARE(error, "Unsupported Fennix option line: " + line);
            QCOMPARE(gotMultiplier, -1.0);
        }
    }

    // The columns value counts complex values per row, without the frequency. Checking the first
    // value of the last column shows both that the pairs were split correctly and that the format
    // was applied.
    void rows_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("error"); // empty: parses
        QTest::addColumn<QList<double>>("freqs");
        QTest::addColumn<int>("columns");
        QTest::addColumn<cd>("first"); // first value of the last column

        const QList<double> none;
        // Without an option line a frequency of 1 is read as 1e9 Hz.
        QTest::newRow("GHz and RI by default")
            << QStringList{"1 0.5 0.1", "2 0.4 0.2"} << QString() << QList<double>{1e9, 2e9} << 1 << cd(0.5, 0.1);
        // Text after ! is cut off, so "10 1 0 ! note" is still three numbers, and commas separate
        // as blanks do. Reading stops at END, which is why "30 junk" causes no error.
        QTest::newRow("headers, comments, blank, stops at END") << QStringList{"! Fennix",
                                                                               "START P1_OPEN",
                                                                               "OPTION x",
                                                                               "# HZ S RI R 50",
                                                                               "10 1 0 ! note",
                                                                               "",
                                                                               "   ! only a comment",
                                                                               "20,0, 1",
                                                                               "END",
                                                                               "30 junk"}
                                                                << QString() << QList<double>{10, 20} << 1 << cd(1, 0);
        QTest::newRow("frequency 0 allowed")
            << QStringList{"# HZ RI", "0 1 0"} << QString() << QList<double>{0} << 1 << cd(1, 0);
        QTest::newRow("four columns") << QStringList{"# HZ RI", "5 1 0 2 0 3 0 4 0.5"} << QString() << QList<double>{5}
                                      << 4 << cd(4, 0.5);
        // The angle is in degrees: magnitude 2 at 90 degrees is 2i.
        QTest::newRow("MA") << QStringList{"# HZ MA", "5 2 90"} << QString() << QList<double>{5} << 1
                            << std::polar(2.0, M_PI / 2);
        QTest::newRow("DB 0 dB") << QStringList{"# HZ DB", "5 0 0"} << QString() << QList<double>{5} << 1 << cd(1, 0);
        // Decibels are converted as amplitudes, 10^(-20/20) = 0.1; a power ratio would give 0.01.
        QTest::newRow("DB -20 dB") << QStringList{"# HZ DB", "5 -20 0"} << QString() << QList<double>{5} << 1
                                   << cd(0.1, 0);
        QTest::newRow("START and OPTION after data") << QStringList{"# HZ RI", "5 1 0", "START", "OPTION", "6 1 0"}
                                                     << QString() << QList<double>{5, 6} << 1 << cd(1, 0);

        // Adds a row that must fail, with the line number the message has to name. The number
        // counts from 1 over all lines, comments and option lines included, so that it can be
        // found in the raw listing.
        auto bad = [&](const char *name, const QStringList &lines, int row) {
            QTest::newRow(name) << lines << QStringLiteral("Invalid Fennix coefficient row %1 for P1_OPEN.").arg(row)
                                << none << 0 << cd();
        };
        // A frequency plus complete pairs always makes an odd number of values, so four can't be a
        // row. Eleven is odd but would need a fifth column.
        bad("four numbers", {"1 2 3 4"}, 1);
        bad("eleven numbers", {"1 2 3 4 5 6 7 8 9 10 11"}, 1);
        // Five numbers are accepted, since the error falls on row 2 and not on row 1. The first
        // data row fixes the width, and a later row that differs would leave the columns with
        // unequal lengths.
        bad("five then three", {"1 0 0 0 0", "2 0 0"}, 2);
        // Frequencies must rise strictly, so a repeated one fails just as a falling one does. Zero
        // is allowed but negative values are not.
        bad("repeated frequency", {"1 0 0", "1 0 0"}, 2);
        bad("falling frequency", {"2 0 0", "1 0 0"}, 2);
        bad("negative frequency", {"-1 0 0"}, 1);
        bad("not a number", {"1 x 0"}, 1);
        bad("nan", {"1 nan 0"}, 1);
        // 1e400 is too large for a double. Like nan, it must be refused, because values that
        // aren't finite would break the ordering check and later calculations.
        bad("infinite frequency", {"1e400 0 0"}, 1);
        bad("negative magnitude in MA", {"# HZ MA", "1 -0.5 0"}, 2);
        // A new option line after data would change the unit or format halfway through the table,
        // so it is reported as a bad row even when it repeats the same settings.
        bad("option line after data", {"1 0 0", "# HZ RI"}, 2);
        bad("comment lines keep their numbers", {"! a", "! b", "1 0 0", "oops"}, 4);
        QTest::newRow("unsupported option line") << QStringList{"# HZ S R 50", "1 0 0"}
                                                 << "Unsupported Fennix option line: # HZ S R 50" << none << 0 << cd();
        QTest::newRow("no data") << QStringList{"! nothing", "# HZ RI"} << "No coefficient data returned for P1_OPEN."
                                 << none << 0 << cd();
    }
    // Both outputs hold old values beforehand. Success has to clear the message, and failure has
    // to leave the table as it was.
    void rows()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, error);
        QFETCH(QList<double>, freqs);
        QFETCH(int, columns);
        QFETCH(cd, first);

        FennixCoefficients out;
        out.freqs = {42}; // a failed parse leaves it alone
        QString message = "stale";
        const bool ok = parseFennixCoefficientRows(lines, "P1_OPEN", &out, &message);
        QCOMPARE(ok, error.isEmpty());
        QCOMPARE(message, error);
        if (!ok) {
            QCOMPARE(out.freqs, QList<double>{42});
            return;
        }
        QCOMPARE(out.freqs, freqs);
        // This is the order of the pairs in a row, with s21 before s12.
        const QList<cd> *cols[] = {&out.s11, &out.s21, &out.s12, &out.s22};
        // Columns in use hold one value per frequency, and the rest are empty and not filled with
        // zeros.
        for (int k = 0; k < 4; ++k)
            QCOMPARE(cols[k]->size(), k < columns ? freqs.size() : 0);
        const cd got = cols[columns - 1]->first();
        // Polar and decibel conversions round, for example the cosine of 90 degrees isn't exactly
        // 0, so the values are compared with a tolerance.
        QVERIFY2(std::abs(got - first) < 1e-12, qPrintable(QString("%1 %2").arg(got.real()).arg(got.imag())));
    }

    // Four different values make a swap of s21 and s12 visible, which equal values would hide. The
    // null error pointer is allowed here.
    void columnsInListingOrder()
    {
        FennixCoefficients out;
        QVERIFY(parseFennixCoefficientRows({"# HZ RI", "5 1 0 2 0 3 0 4 0"}, "P12_THROUGH", &out, nullptr));
        QCOMPARE(out.s11, QList<cd>{1});
        QCOMPARE(out.s21, QList<cd>{2});
        QCOMPARE(out.s12, QList<cd>{3});
        QCOMPARE(out.s22, QList<cd>{4});
    }

    // The row itself is valid, so the refusal comes from the null target alone.
    void rowsWithoutTarget()
    {
        QString error;
        QVERIFY(!parseFennixCoefficientRows({"1 0 0"}, "P1_OPEN", nullptr, &error));
        QCOMPARE(error, "Missing Fennix coefficient output target.");
    }

    // A through is named by both ports in the order given, so P12 and P21 are separate tables.
    void standardName_data()
    {
        QTest::addColumn<QString>("standard");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("partner");
        QTest::addColumn<QString>("name");
        QTest::newRow("open") << "OPEN" << 1 << 0 << "P1_OPEN";
        QTest::newRow("through") << "THROUGH" << 1 << 2 << "P12_THROUGH";
        QTest::newRow("reverse through") << "THROUGH" << 2 << 1 << "P21_THROUGH";
        // The upper-case word alone is recognised as a through. In lower case the partner is
        // dropped from the name, so callers have to convert the standard first.
        QTest::newRow("lower-case through") << "through" << 1 << 2 << "P1_through";
    }
    void standardName()
    {
        QFETCH(QString, standard);
        QFETCH(int, port);
        QFETCH(int, partner);
        QFETCH(QString, name);
        QCOMPARE(fennixStandardName(standard, port, partner), name);
    }

    // The expected word must appear as a whole word, in either case, with other text allowed
    // around it.
    void portState_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("matches");
        QTest::newRow("word") << "OPEN"
                              << "OPEN" << true;
        QTest::newRow("word among others") << "P1 open"
                                           << "OPEN" << true;
        QTest::newRow("longer word") << "OPENED"
                                     << "OPEN" << false;
        QTest::newRow("through with partner") << "P1: THROUGH 2"
                                              << "THROUGH 2" << true;
        QTest::newRow("through, other partner") << "THROUGH 3"
                                                << "THROUGH 2" << false;
        // If no partner is expected, a through to any port matches.
        QTest::newRow("through, any partner") << "through 4"
                                              << "THROUGH" << true;
        // The partner number by itself proves nothing: the word THROUGH has to be there as well.
        QTest::newRow("not through") << "LOAD 2"
                                     << "THROUGH 2" << false;
    }
    void portState()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QFETCH(bool, matches);
        QCOMPARE(fennixPortStateMatches(answer, expected), matches);
    }
};

QTEST_GUILESS_MAIN(TestFennixProtocol)
#include "tst_fennixprotocol.moc"
