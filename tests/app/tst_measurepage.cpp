// The Measure page over the analysis and limit-line models: the widgets as
// built, the analysis choice and the velocity factor, the limit test switch
// and its trace, and the limit editor: MHz frequencies, values in the tested
// trace's unit (nanoseconds, nanohenries and picofarads included), adding and
// removing points.
#include "app/pages/measurepage.h"
#include "core/traceformat.h"
#include "tests/support/scriptedservice.h"
#include "workflow/windowmodels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Checks the measure page against its models in both directions: an edit in a widget must reach
// the model, and a change in the model must show in the widgets. No device is connected; the Rig
// holds the models and the page and finds the limit editor's row widgets by position. Trace
// settings are written straight into the display model, so updateTraceReadout() has to follow
// before the limit test sees them. Likewise, limit points edited through the model show in the
// boxes after rebuildLimitEditors(), and boxes are looked up afresh after it.
struct Rig {
    ScriptedService scripted;
    WindowModels models{scripted.service.get()};
    LimitLines &limits = models.limits;
    MeasurePage page{&models.analysis, &models.limits};

    // The middle of this range, 200 MHz, is where editPoints() expects a new limit point.
    Rig() { models.stimulus.setSweepRange(100, 300); }

    // The widgets of point row i of a line.
    QWidget *row(bool upper, int i) const
    {
        QVBoxLayout *rows = upper ? page.upperLimitRows() : page.lowerLimitRows();
        return i < rows->count() ? rows->itemAt(i)->widget() : nullptr;
    }
    // Relies on the order of a row's spin boxes: frequency first, value second. On a row without
    // boxes, value() yields null instead of failing.
    QDoubleSpinBox *frequencyBox(bool upper, int i) const
    {
        return row(upper, i)->findChildren<QDoubleSpinBox *>().value(0);
    }
    QDoubleSpinBox *valueBox(bool upper, int i) const
    {
        return row(upper, i)->findChildren<QDoubleSpinBox *>().value(1);
    }
    QToolButton *removeButton(bool upper, int i) const { return row(upper, i)->findChild<QToolButton *>(); }
    // Counts widgets, not points: a line without points still has one row, the placeholder.
    int upperRowsCount() const { return page.upperLimitRows()->count(); }
    // The placeholder is itself a label, so the cast tells it from a point's row, for which the
    // text comes back empty.
    QString placeholderText(bool upper) const
    {
        auto *label = qobject_cast<QLabel *>(row(upper, 0));
        return label ? label->text() : QString();
    }
    // Types into a box as a user would and confirms with Enter.
    static void type(QDoubleSpinBox *box, const QString &text)
    {
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
};

} // namespace

class TestMeasurePage : public QObject {
    Q_OBJECT

private slots:
    void asBuilt()
    {
        Rig rig;
        MeasurePage &p = rig.page;
        QCOMPARE(p.analysisCombo()->currentText(), QStringLiteral("Off"));
        QCOMPARE(p.analysisCombo()->count(), 9);
        QCOMPARE(p.analysisCombo()->itemText(8), QStringLiteral("Shunt LC (S21)"));
        QCOMPARE(p.analysisCombo()->itemData(8).toInt(), 8);
        QCOMPARE(p.analysisVelocityFactorSpin()->value(), 0.66);
        QCOMPARE(p.analysisVelocityFactorSpin()->text(), QStringLiteral("0.660"));
        QCOMPARE(p.analysisVelocityFactorSpin()->decimals(), 3);
        QVERIFY(!p.analysisVelocityFactorSpin()->isEnabled());
        QCOMPARE(p.limitTestBox()->text(), QStringLiteral("Enable limit test"));
        QVERIFY(!p.limitTestBox()->isChecked());
        // The trace list stays empty until the first updateTraceReadout(), which this test does
        // not call.
        QCOMPARE(p.limitTraceCombo()->count(), 0);
        QCOMPARE(rig.placeholderText(true), QStringLiteral("No points: this limit is ignored."));
        QCOMPARE(rig.placeholderText(false), QStringLiteral("No points: this limit is ignored."));
    }

    void analysisChoice()
    {
        Rig rig;
        MeasurePage &p = rig.page;
        // Selects by the mode in the item's data. Mode 6 uses the velocity factor and enables its
        // box; mode 4 does not, so the box is disabled again below.
        p.analysisCombo()->setCurrentIndex(p.analysisCombo()->findData(6));
        QCOMPARE(rig.models.analysis.mode(), 6);
        QVERIFY(p.analysisVelocityFactorSpin()->isEnabled());
        p.analysisVelocityFactorSpin()->setValue(0.8);
        QCOMPARE(rig.models.analysis.velocityFactor(), 0.8);
        p.analysisCombo()->setCurrentIndex(p.analysisCombo()->findData(4));
        QVERIFY(!p.analysisVelocityFactorSpin()->isEnabled());
    }

    void limitTestSwitchAndTrace()
    {
        Rig rig;
        MeasurePage &p = rig.page;
        rig.limits.updateTraceReadout();
        QCOMPARE(p.limitTraceCombo()->count(), 2);
        QCOMPARE(p.limitTraceCombo()->itemText(1), QStringLiteral("TR4 LOGMAG"));
        QCOMPARE(p.limitTraceCombo()->currentIndex(), 0);
        p.limitTraceCombo()->setCurrentIndex(1);
        // The second entry is TR4, stored as the zero-based trace number 3.
        QCOMPARE(rig.limits.limitTrace(), 3);
        p.limitTestBox()->setChecked(true);
        QVERIFY(rig.limits.limitTestEnabled());
        // The trace taken off the charts: the model moves on, the combo follows.
        rig.models.display.traces[3].chart = -1;
        // The chart was changed directly in the display model, so this call is what makes the
        // limit model drop TR4 and fall back to trace 0.
        rig.limits.updateTraceReadout();
        QCOMPARE(p.limitTraceCombo()->count(), 1);
        QCOMPARE(p.limitTraceCombo()->currentData().toInt(), 0);
    }

    void editPoints()
    {
        Rig rig;
        QToolButton *addUpper = nullptr;
        for (QToolButton *b : rig.page.findChildren<QToolButton *>()) {
            // Both limit lines have a button with this text; the first one found is the upper
            // line's, as the size check after the click confirms.
            if (b->text() == QStringLiteral("+ Add point") && !addUpper)
                addUpper = b;
        }
        QVERIFY(addUpper);
        addUpper->click();
        QCOMPARE(rig.limits.upperLimit().size(), 1);
        // Halfway between 100 and 300 MHz.
        QCOMPARE(rig.limits.upperLimit()[0].frequencyHz, 200e6);
        // Widgets released with deleteLater() go only when the event loop runs, which it does not
        // here. This carries out those deletions before the rows are looked up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDoubleSpinBox *frequency = rig.frequencyBox(true, 0);
        QVERIFY(frequency);
        QCOMPARE(frequency->text(), QStringLiteral("200.00000 MHz"));
        QCOMPARE(frequency->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QCOMPARE(rig.valueBox(true, 0)->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QCOMPARE(rig.removeButton(true, 0)->toolTip(), QStringLiteral("Remove this point"));

        // MHz in the box, Hz in the line.
        rig.limits.onLimitPointFrequencyEdited(true, 0, 433.92);
        rig.page.rebuildLimitEditors();
        QCOMPARE(rig.frequencyBox(true, 0)->text(), QStringLiteral("433.92000 MHz"));
        Rig::type(rig.frequencyBox(true, 0), QStringLiteral("100"));
        QCOMPARE(rig.limits.upperLimit()[0].frequencyHz, 100e6);

        // Beyond the box's 7000 MHz the line keeps its frequency until edited.
        rig.limits.onLimitPointFrequencyEdited(true, 0, 9000.0);
        // The spin box clamps 9000 to its maximum of 7000. Filling the boxes must not write that
        // clamped value back into the line.
        rig.page.rebuildLimitEditors();
        QCOMPARE(rig.frequencyBox(true, 0)->value(), 7000.0);
        QCOMPARE(rig.limits.upperLimit()[0].frequencyHz, 9000e6);

        // A LOGMAG line's values in dB.
        Rig::type(rig.valueBox(true, 0), QStringLiteral("-3.5"));
        QCOMPARE(rig.limits.upperLimit()[0].value, -3.5);
        QCOMPARE(rig.valueBox(true, 0)->text(), QStringLiteral("-3.5 dB"));

        // Removing the last point shows the placeholder again.
        rig.removeButton(true, 0)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(rig.limits.upperLimit().isEmpty());
        // The one remaining row is the placeholder.
        QCOMPARE(rig.upperRowsCount(), 1);
        QCOMPARE(rig.placeholderText(true), QStringLiteral("No points: this limit is ignored."));
    }

    // Limit values are in the tested trace's unit, however small.
    void valuesInTheTraceUnit_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::newRow("delay") << int(TraceFormat::Delay) << 2.5e-9 << QStringLiteral("2.5 ns")
                               << QStringLiteral("100p") << 100e-12;
        QTest::newRow("delay with unit") << int(TraceFormat::Delay) << 1e-6 << QStringLiteral("1 \u00B5s")
                                         << QStringLiteral("3.3 ns") << 3.3e-9;
        QTest::newRow("inductance") << int(TraceFormat::SeriesL) << 47e-9 << QStringLiteral("47 nH")
                                    << QStringLiteral("1.2u") << 1.2e-6;
        QTest::newRow("capacitance") << int(TraceFormat::SeriesC) << 2.2e-12 << QStringLiteral("2.2 pF")
                                     << QStringLiteral("1e-13") << 1e-13;
        QTest::newRow("resistance") << int(TraceFormat::Resistance) << 1500.0 << QStringLiteral("1.5 k\u03A9")
                                    << QStringLiteral("50") << 50.0;
        QTest::newRow("SWR") << int(TraceFormat::Swr) << 1.5 << QStringLiteral("1.5") << QStringLiteral("2.25") << 2.25;
        QTest::newRow("phase") << int(TraceFormat::Phase) << -45.0 << QStringLiteral("-45 \u00B0")
                               << QStringLiteral("90") << 90.0;
    }
    // Runs once per data row, each time with a new Rig.
    void valuesInTheTraceUnit()
    {
        QFETCH(int, format);
        QFETCH(double, value);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        Rig rig;
        // Trace 0 is the one tested by default, so its format sets the unit of the limit values.
        rig.models.display.traces[0].format = format;
        rig.limits.updateTraceReadout();
        rig.limits.onAddLimitPoint(false);
        rig.limits.onLimitPointValueEdited(false, 0, value);
        rig.page.rebuildLimitEditors();
        QDoubleSpinBox *box = rig.valueBox(false, 0);
        QCOMPARE(box->text(), shown);
        // QCOMPARE compares doubles relative to their size, so even 2.2e-12 must survive the box;
        // rounding to a few fixed decimals would give 0 and fail.
        QCOMPARE(box->value(), value);
        Rig::type(box, typed);
        QCOMPARE(rig.limits.lowerLimit()[0].value, stored);
        // Text that is no value in that unit changes nothing.
        Rig::type(box, QStringLiteral("abc"));
        QCOMPARE(rig.limits.lowerLimit()[0].value, stored);
    }
};

QTEST_MAIN(TestMeasurePage)
#include "tst_measurepage.moc"
