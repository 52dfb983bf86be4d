/*
 * The models hold the settings and this page shows and edits them: a control passes a user's
 * change to its model, and the model's signals refresh the display. Values are put into controls
 * before they are connected or with their signals blocked, so that showing a value is not taken
 * for an edit. The limit points are not updated in place: linesChanged discards their rows and
 * builds them anew, each bound to its point's index. Their value boxes hold plain base units and
 * turn them to text and back with limitValueText and parseLimitValue, which share one prefix
 * table.
 */
#include "app/pages/measurepage.h"
#include "ui/numberentry.h"

#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "workflow/models/analysis.h"
#include "workflow/models/limitlines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <iterator>

namespace {

constexpr int pageSpacing = 4;
constexpr int gridHSpacing = 6;
constexpr int gridVSpacing = 4;
constexpr int labelColumnMinWidth = 84;
constexpr int limitRowSpacing = 2;
constexpr int pointRowSpacing = 3;
// In MHz, so 10 Hz: one step of the last decimal the frequency box keeps (limitMHzDecimals). With
// fewer decimals this minimum would round to zero.
constexpr double minLimitMHz = 0.00001;
constexpr double maxLimitMHz = 7000.0;
constexpr int limitMHzDecimals = 5;
constexpr int frequencyBoxMinWidth = 92;
constexpr double limitValueBound = 1e9;
// Enough to keep a femtofarad: the value is rounded to these decimals.
constexpr int limitValueDecimals = 20;
// Significant digits, not decimals: 12.3456789 pF is shown as 12.3457 pF.
constexpr int limitValueDigits = 6;

struct Item {
    const char *text;
    int data;
};

// The modes are found by their data, not by position, so the entries can be reordered. The first
// one is also what the combo shows at the start if the model's mode is not listed, so "Off"
// belongs at the top.
const Item analysisItems[] = {
    {"Off", AnalysisMode::Off},
    {"SWR band", AnalysisMode::SwrBand},
    {"Resonances", AnalysisMode::Resonances},
    {"L/C match", AnalysisMode::LcMatch},
    {"Filter (S21)", AnalysisMode::Filter},
    {"Crystal (S21)", AnalysisMode::Crystal},
    {"Cable (S11)", AnalysisMode::Cable},
    {"Series LC (S21)", AnalysisMode::SeriesLc},
    {"Shunt LC (S21)", AnalysisMode::ShuntLc},
};

struct Prefix {
    QChar letter;
    double factor;
};

// Ordered from the largest factor to the smallest, because limitValueText takes the first that
// fits. It also reaches the entry without a letter by its index, 4, and falls back on the last
// one: an added or moved prefix must keep both in place.
const Prefix prefixes[] = {
    {QLatin1Char('T'), 1e12},  {QLatin1Char('G'), 1e9},  {QLatin1Char('M'), 1e6},
    {QLatin1Char('k'), 1e3},   {QChar(), 1.0},           {QLatin1Char('m'), 1e-3},
    {QChar(0x00B5), 1e-6},     {QLatin1Char('n'), 1e-9}, {QLatin1Char('p'), 1e-12},
    {QLatin1Char('f'), 1e-15},
};

// Decibels and degrees read best as plain numbers; seconds, ohms, henries,
// farads and siemens take an SI prefix, so that 2.5 ns shows as such.
bool takesPrefix(const QString &unit)
{
    return !unit.isEmpty() && unit != QLatin1String("dB") && unit != QStringLiteral("\u00B0");
}

// The text for a value in base units, written so that parseLimitValue can read it back with the
// same unit.
QString limitValueText(double value, const QString &unit)
{
    if (!takesPrefix(unit)) {
        // The 'g' format turns to an exponent for large and very small numbers: 2500000 becomes
        // "2.5e+06", which the parser accepts.
        const QString number = QString::number(value, 'g', limitValueDigits);
        return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
    }
    const double magnitude = std::abs(value);
    // Zero fits no prefix and stays with factor 1, giving "0 s" and not "0 fs".
    const Prefix *chosen = &prefixes[4];
    if (magnitude > 0.0) {
        // The smallest prefix serves whatever lies below it: 5e-16 F is shown as "0.5 fF".
        chosen = &prefixes[std::size(prefixes) - 1];
        for (const Prefix &p : prefixes) {
            // The limit sits a little under the factor to match the rounding to six digits.
            // 9.999996e-10 s takes "n" and shows as "1 ns"; with an exact comparison it would take
            // "p" and show as "1000 ps". For 2.5e-9 s the search passes T down to micro and stops
            // at "n", giving "2.5 ns".
            if (magnitude >= p.factor * 0.9999995) {
                chosen = &p;
                break;
            }
        }
    }
    QString text = QString::number(value / chosen->factor, 'g', limitValueDigits) + QLatin1Char(' ');
    if (!chosen->letter.isNull())
        text += chosen->letter;
    return text + unit;
}

// A number, an optional exponent, an optional SI prefix ("u" for micro) and
// the unit, which may be left out.
bool parseLimitValue(QString text, const QString &unit, double *value)
{
    text = text.trimmed();
    // The unit goes first, as the pattern allows nothing after the prefix: "2.5 ns" becomes "2.5
    // n", then 2.5 times 1e-9. The match is exact, including case.
    if (!unit.isEmpty() && text.endsWith(unit))
        text.chop(unit.size());
    // Case matters in the prefix: "M" is mega and "m" is milli. The mantissa may also carry the
    // typographic minus sign U+2212.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*([-+\\x{2212}]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)\\s*([TGMkmu\\x{00B5}npf]?)\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    QString number = match.captured(1);
    number.replace(QChar(0x2212), QLatin1Char('-'));
    bool ok = false;
    double v = number.toDouble(&ok);
    // A number too large for a double, such as "1e999", is refused here. On each failure *value is
    // left untouched.
    if (!ok || !std::isfinite(v))
        return false;
    const QString prefix = match.captured(2);
    if (!prefix.isEmpty()) {
        // A prefix on a unit that shows none makes the text invalid: "3m dB" is refused and not
        // read as 0.003 dB.
        if (!takesPrefix(unit))
            return false;
        const QChar letter = prefix == QLatin1String("u") ? QChar(0x00B5) : prefix.at(0);
        // The letters in the table are distinct, so at most one factor is applied.
        for (const Prefix &p : prefixes) {
            if (p.letter == letter)
                v *= p.factor;
        }
    }
    *value = v;
    return true;
}

// The limit value box: the tested trace's unit with an SI prefix, so that
// delays, inductances and capacitances can be entered and read.
class LimitValueSpin : public QDoubleSpinBox {
public:
    LimitValueSpin(const QString &unit, QWidget *parent) : QDoubleSpinBox(parent), m_unit(unit) {}

    QString textFromValue(double value) const override { return limitValueText(value, m_unit); }

    double valueFromText(const QString &text) const override
    {
        double v = 0.0;
        // Text that cannot be read keeps the box at its present value instead of dropping it to
        // zero.
        return parseLimitValue(text, m_unit, &v) ? v : value();
    }

    // Unfinished or out-of-range text is Intermediate, never Invalid, because a spin box refuses a
    // keystroke that makes its text Invalid. A lone "-" on the way to "-3" has to get through.
    QValidator::State validate(QString &input, int &pos) const override
    {
        Q_UNUSED(pos);
        double v = 0.0;
        if (!parseLimitValue(input, m_unit, &v))
            return QValidator::Intermediate;
        return v >= minimum() && v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    }

private:
    QString m_unit;
};

// A label column and a stretching field column.
QGridLayout *makeGrid()
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(gridHSpacing);
    grid->setVerticalSpacing(gridVSpacing);
    grid->setColumnMinimumWidth(0, labelColumnMinWidth);
    grid->setColumnStretch(1, 1);
    return grid;
}

} // namespace

MeasurePage::MeasurePage(AnalysisModel *analysis, LimitLines *limits, QWidget *parent)
    : QWidget(parent),
      m_analysis(analysis),
      m_limits(limits)
{
    auto *content = new QVBoxLayout(this);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(pageSpacing);

    // Built from top to bottom: the order of creation is the tab order.
    buildAnalysisSection(content);
    buildLimitTestSection(content);
    content->addStretch(1);

    // Slots run in the order of connection. The rows are rebuilt first and m_editorUnit is brought
    // up to date, so the showTraceItems call inside showLimitTest finds the unit unchanged and
    // does not build the rows a second time.
    connect(m_limits, &LimitLines::linesChanged, this, &MeasurePage::rebuildLimitEditors);
    connect(m_limits, &LimitLines::linesChanged, this, &MeasurePage::showLimitTest);
    connect(m_limits, &LimitLines::traceItemsChanged, this, &MeasurePage::showTraceItems);
    // Both calls use the combo and the row layouts, so the sections must exist by now.
    // showTraceItems builds the rows only if the unit differs from the still empty m_editorUnit;
    // the second call makes sure they are built for a trace without a unit too.
    showTraceItems();
    rebuildLimitEditors();
}

void MeasurePage::buildAnalysisSection(QVBoxLayout *content)
{
    QGridLayout *analysisGrid = makeGrid();
    int row = 0;
    // Places a label in the current row without moving on; the row advances when its field is
    // added, by row++.
    auto addRowLabel = [this, analysisGrid, &row](const QString &text) {
        auto *label = new QLabel(text, this);
        analysisGrid->addWidget(label, row, 0);
        return label;
    };
    addRowLabel(QStringLiteral("Analysis"));
    m_analysisCombo = new QComboBox(this);
    for (const Item &item : analysisItems)
        m_analysisCombo->addItem(QString::fromUtf8(item.text), item.data);
    // findData gives -1 for a mode that is not listed, which becomes the first entry.
    m_analysisCombo->setCurrentIndex(qMax(0, m_analysisCombo->findData(m_analysis->mode())));
    analysisGrid->addWidget(m_analysisCombo, row++, 1);
    addRowLabel(QStringLiteral("Velocity factor"));
    m_analysisVelocityFactorSpin = new NumberEntryDoubleSpinBox(this);
    m_analysisVelocityFactorSpin->setRange(0.1, 1.0);
    m_analysisVelocityFactorSpin->setDecimals(3);
    m_analysisVelocityFactorSpin->setSingleStep(0.01);
    m_analysisVelocityFactorSpin->setValue(m_analysis->velocityFactor());
    m_analysisVelocityFactorSpin->setToolTip(QStringLiteral("Cable velocity factor (used by the cable analysis)"));
    m_analysisVelocityFactorSpin->setEnabled(m_analysis->velocityFactorEnabled());
    analysisGrid->addWidget(m_analysisVelocityFactorSpin, row++, 1);
    content->addLayout(analysisGrid);

    auto *hint = new QLabel(this);
    setTranslatableText(hint, QStringLiteral("Results are shown under the charts and update with every sweep."));
    hint->setObjectName(QStringLiteral("dimLabel"));
    hint->setWordWrap(true);
    content->addWidget(hint);
    connect(m_analysisCombo, &QComboBox::currentIndexChanged, m_analysis,
            [this] { m_analysis->setMode(m_analysisCombo->currentData().toInt()); });
    connect(m_analysisVelocityFactorSpin, &QDoubleSpinBox::valueChanged, m_analysis, &AnalysisModel::setVelocityFactor);
    connect(m_analysis, &AnalysisModel::velocityFactorEnabledChanged, m_analysisVelocityFactorSpin,
            &QWidget::setEnabled);
    connect(m_analysis, &AnalysisModel::settingsChanged, this, &MeasurePage::showAnalysisSettings);
}

void MeasurePage::buildLimitTestSection(QVBoxLayout *content)
{
    auto *limitHeader = new QLabel(QStringLiteral("Limit test"), this);
    limitHeader->setObjectName(QStringLiteral("subHeader"));
    content->addWidget(limitHeader);
    m_limitTestBox = new QCheckBox(QStringLiteral("Enable limit test"), this);
    m_limitTestBox->setChecked(m_limits->limitTestEnabled());
    content->addWidget(m_limitTestBox);
    QGridLayout *traceGrid = makeGrid();
    traceGrid->addWidget(new QLabel(QStringLiteral("Test trace"), this), 0, 0);
    m_limitTraceCombo = new QComboBox(this);
    // Trace names, not words: a language change leaves them.
    m_limitTraceCombo->setProperty(kNoTranslateProperty, true);
    traceGrid->addWidget(m_limitTraceCombo, 0, 1);
    content->addLayout(traceGrid);

    addLimitGroup(content, QStringLiteral("Upper limit"), true);
    addLimitGroup(content, QStringLiteral("Lower limit"), false);
    auto *rule = new QLabel(QStringLiteral("Upper: the trace must stay at or below the line. Lower: at or above. One "
                                           "point is a flat line; two or more give a sloped line. Samples outside the "
                                           "configured range are not tested."),
                            this);
    rule->setObjectName(QStringLiteral("dimLabel"));
    rule->setWordWrap(true);
    content->addWidget(rule);

    connect(m_limitTestBox, &QCheckBox::toggled, m_limits, &LimitLines::onLimitTestToggled);
    // An emptied combo has index -1 and no data, which toInt would turn into 0; the check keeps
    // that from reaching the model as a trace.
    connect(m_limitTraceCombo, &QComboBox::currentIndexChanged, m_limits, [this] {
        if (m_limitTraceCombo->currentIndex() >= 0)
            m_limits->onLimitTraceChanged(m_limitTraceCombo->currentData().toInt());
    });
}

// Adds a heading with its Add button and an empty editor below. The button stands outside the
// editor, so a rebuild, which clears the editor's layout, leaves it in place.
void MeasurePage::addLimitGroup(QVBoxLayout *page, const QString &heading, bool upper)
{
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(heading, this);
    label->setObjectName(QStringLiteral("labelStrong"));
    row->addWidget(label, 1);
    auto *add = new QToolButton(this);
    add->setObjectName(QStringLiteral("panelTool"));
    add->setText(QStringLiteral("+ Add point"));
    row->addWidget(add, 0);
    page->addLayout(row);
    auto *editor = new QWidget(this);
    auto *rows = new QVBoxLayout(editor);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(limitRowSpacing);
    (upper ? m_upperLimitEditor : m_lowerLimitEditor) = editor;
    (upper ? m_upperLimitRows : m_lowerLimitRows) = rows;
    page->addWidget(editor);
    connect(add, &QToolButton::clicked, m_limits, [this, upper] { m_limits->onAddLimitPoint(upper); });
}

void MeasurePage::rebuildLimitEditors()
{
    for (QVBoxLayout *rows : {m_upperLimitRows, m_lowerLimitRows}) {
        // takeAt hands over the layout item but not its widget, so both are disposed of here. The
        // widget goes by deleteLater, since a rebuild can start from a click on a button in that
        // very row. Until then it is hidden, or the old row would show among the new ones.
        while (QLayoutItem *item = rows->takeAt(0)) {
            if (QWidget *widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
    }
    // Set before the rows are built, because their value boxes take their unit from it.
    m_editorUnit = m_limits->valueUnit();
    rebuildLimitEditor(m_upperLimitRows, true);
    rebuildLimitEditor(m_lowerLimitRows, false);
}

// Fills an emptied layout with one row per point, or with a note if the line has none. The
// connections hold the point's index, so the rows are valid only until points are added or
// removed: if point 0 went without a rebuild, the row made for point 1 would edit the former point
// 2.
void MeasurePage::rebuildLimitEditor(QVBoxLayout *rows, bool upper)
{
    QWidget *parent = rows->parentWidget();
    const LimitLine &line = m_limits->line(upper);
    for (int i = 0; i < line.size(); ++i) {
        auto *rowWidget = new QWidget(parent);
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(pointRowSpacing);
        auto *frequency = new NumberEntryDoubleSpinBox(rowWidget);
        frequency->setRange(minLimitMHz, maxLimitMHz);
        frequency->setDecimals(limitMHzDecimals);
        // The box rounds to 10 Hz: 145000123 Hz shows as 145.00012 MHz. Showing it does not write
        // the rounded figure back to the line.
        frequency->setValue(line[i].frequencyHz / 1e6);
        frequency->setSuffix(QStringLiteral(" MHz"));
        frequency->setMinimumWidth(frequencyBoxMinWidth);
        frequency->setButtonSymbols(QAbstractSpinBox::NoButtons);
        auto *value = new LimitValueSpin(m_editorUnit, rowWidget);
        // Range and decimals come before the value. With a spin box's default two decimals, 2.5e-9
        // would be rounded to 0 on being set.
        value->setRange(-limitValueBound, limitValueBound);
        value->setDecimals(limitValueDecimals);
        value->setValue(line[i].value);
        value->setButtonSymbols(QAbstractSpinBox::NoButtons);
        auto *remove = new QToolButton(rowWidget);
        remove->setObjectName(QStringLiteral("panelTool"));
        remove->setText(QStringLiteral("\u2715"));
        remove->setToolTip(QStringLiteral("Remove this point"));
        row->addWidget(frequency, 1);
        row->addWidget(value, 1);
        row->addWidget(remove, 0);
        rows->addWidget(rowWidget);
        // Connected once the boxes show the point, so that only the user's
        // edits reach the line.
        connect(frequency, &QDoubleSpinBox::valueChanged, m_limits,
                [this, upper, i](double mhz) { m_limits->onLimitPointFrequencyEdited(upper, i, mhz); });
        connect(value, &QDoubleSpinBox::valueChanged, m_limits,
                [this, upper, i](double v) { m_limits->onLimitPointValueEdited(upper, i, v); });
        connect(remove, &QToolButton::clicked, m_limits, [this, upper, i] { m_limits->onRemoveLimitPoint(upper, i); });
    }
    if (line.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("No points: this limit is ignored."), parent);
        none->setObjectName(QStringLiteral("dimLabel"));
        rows->addWidget(none);
    }
}

void MeasurePage::showAnalysisSettings()
{
    const int index = m_analysisCombo->findData(m_analysis->mode());
    // A mode that is not listed leaves the combo as it is.
    if (index >= 0 && index != m_analysisCombo->currentIndex()) {
        const QSignalBlocker block(m_analysisCombo);
        m_analysisCombo->setCurrentIndex(index);
    }
    if (m_analysisVelocityFactorSpin->value() != m_analysis->velocityFactor()) {
        // The box rounds to three decimals, so a model value of 0.6667 shows as 0.667. Unblocked,
        // valueChanged would send the rounded value back to the model.
        const QSignalBlocker block(m_analysisVelocityFactorSpin);
        m_analysisVelocityFactorSpin->setValue(m_analysis->velocityFactor());
    }
}

void MeasurePage::showLimitTest()
{
    const QSignalBlocker block(m_limitTestBox);
    m_limitTestBox->setChecked(m_limits->limitTestEnabled());
    showTraceItems();
}

// Brings the trace list, the selected trace and the value boxes' unit in line with the model. The
// names and their data are parallel lists, so there must be a data entry for each name.
void MeasurePage::showTraceItems()
{
    const QStringList &items = m_limits->traceItems();
    const QList<int> &data = m_limits->traceItemData();
    bool differ = m_limitTraceCombo->count() != items.size();
    for (int i = 0; !differ && i < items.size(); ++i)
        differ = m_limitTraceCombo->itemText(i) != items[i] || m_limitTraceCombo->itemData(i).toInt() != data[i];
    // Clearing and refilling moves the current index to -1 and then to 0. Without the block, the
    // first trace would be reported to the model as the user's choice before the model's own trace
    // is selected below.
    const QSignalBlocker block(m_limitTraceCombo);
    if (differ) {
        m_limitTraceCombo->clear();
        for (int i = 0; i < items.size(); ++i)
            m_limitTraceCombo->addItem(items[i], data[i]);
    }
    const int index = m_limitTraceCombo->findData(m_limits->limitTrace());
    if (index >= 0 && index != m_limitTraceCombo->currentIndex())
        m_limitTraceCombo->setCurrentIndex(index);
    // The value boxes speak the tested trace's unit.
    if (m_limits->valueUnit() != m_editorUnit)
        rebuildLimitEditors();
}
