// The calibration kit editor on its own: the fields edited, the built-in kit,
// kit files written and read back, a male and female pair, and kit files
// that are refused, with the kit in use left as it was.
#include "calibration/calkitjson.h"
#include "tests/support/scriptedprompts.h"
#include "workflow/models/calkiteditor.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestCalKitEditor : public QObject {
    Q_OBJECT

private slots:
    void kitFieldsAndFiles()
    {
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        CalKitEditor editor;
        editor.setPrompts(&prompts);
        QSignalSpy replaced(&editor, &CalKitEditor::kitReplaced);
        QCOMPARE(editor.labelText(), QStringLiteral("Coefficients: Ideal"));

        // An edited built-in kit is no longer the built-in kit.
        KitFieldValues values = kitFieldValues(editor.kit());
        values[0] = 41.5;
        values[17] = 33.0;
        editor.onKitChanged(values, false);
        QCOMPARE(editor.kit().name, QStringLiteral("Custom"));
        QCOMPARE(editor.kit().open.C0, 41.5);
        QCOMPARE(editor.kit().through.delay, 33.0);
        QVERIFY(!editor.kit().load.Cfirst);
        QCOMPARE(editor.labelText(), QStringLiteral("Coefficients: Custom"));
        QCOMPARE(replaced.count(), 0);

        // Round trip through a kit file.
        const QString path = dir.filePath(QStringLiteral("kit.calkit"));
        prompts.queueFileName(path);
        editor.exportKit();
        QVERIFY(QFile::exists(path));
        QCOMPARE(prompts.asked().last().path, QStringLiteral("Pelorix-coeffs.calkit"));
        editor.resetIdealKit();
        QCOMPARE(editor.kit().open.C0, 0.0);
        QCOMPARE(editor.kit().name, QStringLiteral("Custom"));
        QCOMPARE(replaced.count(), 1);
        prompts.queueFileName(path);
        editor.importKit();
        QCOMPARE(replaced.count(), 2);
        QCOMPARE(kitFieldValues(editor.kit()), values);
        QVERIFY(!editor.kit().load.Cfirst);
        QCOMPARE(editor.kit().name, QStringLiteral("Custom"));

        // A male and female pair asks which to use; an imported name stays.
        prompts.queueFileName(QStringLiteral(PELORIX_TEST_DATA "/calkit/male_female_pair.calkit"));
        prompts.queueAnswer(true);
        editor.importKit();
        QCOMPARE(prompts.asked().last().kind, ScriptedPrompts::Kind::Question);
        CalKit female;
        CalKit male;
        bool pair = false;
        QFile file(QStringLiteral(PELORIX_TEST_DATA "/calkit/male_female_pair.calkit"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(importCalKitJson(QString::fromUtf8(file.readAll()), nullptr, &male, &female, &pair, nullptr));
        QVERIFY(pair);
        QCOMPARE(kitFieldValues(editor.kit()), kitFieldValues(female));
        const QString name = editor.kit().name;
        values = kitFieldValues(editor.kit());
        values[12] = 49.0;
        editor.onKitChanged(values, true);
        QCOMPARE(editor.kit().name, name.isEmpty() ? QStringLiteral("Imported kit") : name);

        // A file that is not a kit changes nothing.
        const KitFieldValues before = kitFieldValues(editor.kit());
        prompts.queueFileName(QStringLiteral(PELORIX_TEST_DATA "/calslot/minimal.json"));
        editor.importKit();
        QCOMPARE(prompts.asked().last().kind, ScriptedPrompts::Kind::Warning);
        QCOMPARE(kitFieldValues(editor.kit()), before);
    }

    // Kit values out of the fields' limits refuse the file, naming the
    // value; the kit in use stays.
    void kitFileOutOfLimits_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("named");
        QTest::newRow("load 0 ohm") << 12 << 0.0 << "Load R (\u03A9) = 0";
        QTest::newRow("load -50 ohm") << 12 << -50.0 << "Load R (\u03A9) = -50";
        QTest::newRow("load 1e300 ohm") << 12 << 1e300 << "Load R (\u03A9) = 1e+300";
        QTest::newRow("open C0 2e9") << 0 << 2e9 << "Open C0 (fF) = 2e+09";
        QTest::newRow("thru delay -1e10") << 17 << -1e10 << "Thru delay (ps) = -1e+10";
    }

    void kitFileOutOfLimits()
    {
        QFETCH(int, field);
        QFETCH(double, value);
        QFETCH(QString, named);
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        CalKitEditor editor;
        editor.setPrompts(&prompts);
        KitFieldValues values = kitFieldValues(editor.kit());
        values[size_t(field)] = value;
        const QString path = dir.filePath(QStringLiteral("bad.calkit"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(exportCalKitJson(kitFromFields(editor.kit(), values, false)).toUtf8());
        }
        const KitFieldValues before = kitFieldValues(editor.kit());
        QSignalSpy replaced(&editor, &CalKitEditor::kitReplaced);
        prompts.queueFileName(path);
        editor.importKit();
        QCOMPARE(replaced.count(), 0);
        QCOMPARE(kitFieldValues(editor.kit()), before);
        QCOMPARE(prompts.asked().last().kind, ScriptedPrompts::Kind::Warning);
        QVERIFY2(prompts.asked().last().text.contains(named), qPrintable(prompts.asked().last().text));
    }
};

QTEST_GUILESS_MAIN(TestCalKitEditor)
#include "tst_calkiteditor.moc"
