#include "charts/chartxticker.h"

#include <QFontMetrics>
#include <cmath>

namespace {

constexpr int divisions = 10;
// A label rounds its tick by at most a tenth of a division.
constexpr double labelRoundingShare = 0.2;
// Frequencies are whole Hz: six decimals of a MHz show any of them exactly.
constexpr int maxDecimals = 6;
constexpr double exactToleranceMHz = 5e-8;
constexpr double wholeTolerance = 1e-6;
constexpr int endLabelSlackPx = 2;
const int strides[] = {1, 2, 5, 10};

int decimalsFor(double step)
{
    if (!(step > 0.0) || !std::isfinite(step))
        return 0;
    const double d = std::ceil(-std::log10(labelRoundingShare * step));
    return int(qBound(0.0, d, double(maxDecimals)));
}

// The fewest decimals that print v as it is (a start or stop the user typed).
int exactDecimals(double v)
{
    for (int k = 0; k < maxDecimals; ++k) {
        if (std::abs(QString::number(v, 'f', k).toDouble() - v) <= exactToleranceMHz)
            return k;
    }
    return maxDecimals;
}

QString fixed(double v, int decimals)
{
    // No "-0" for a value that rounds to zero.
    if (std::abs(v) < 0.5 * std::pow(10.0, -decimals))
        v = 0.0;
    return QString::number(v, 'f', decimals);
}

QString withoutTrailingZeros(QString text)
{
    if (!text.contains(QLatin1Char('.')))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

ChartXTicker::ChartXTicker(QCPAxis *axis) : m_axis(axis)
{
}

QVector<double> ChartXTicker::divisionTicks(double low, double high, Scale scale)
{
    QVector<double> ticks;
    if (!(high > low) || !std::isfinite(low) || !std::isfinite(high))
        return ticks;
    ticks.reserve(divisions + 1);
    const bool geometric = scale == Scale::Logarithmic && low > 0.0;
    for (int m = 0; m <= divisions; ++m) {
        const double t = double(m) / divisions;
        ticks.append(geometric ? low * std::pow(high / low, t) : low + t * (high - low));
    }
    // The ends exactly, not as computed.
    ticks.first() = low;
    ticks.last() = high;
    return ticks;
}

QVector<QString> ChartXTicker::divisionLabels(const QVector<double> &ticks, Scale scale)
{
    const int n = ticks.size();
    QVector<QString> labels(n);
    if (n < 2)
        return labels;
    if (scale == Scale::PointNumbers) {
        // Whole point numbers only; below one point per division the ticks
        // between two numbers stay unlabelled.
        const double step = (ticks.last() - ticks.first()) / (n - 1);
        for (int m = 0; m < n; ++m) {
            const double rounded = std::round(ticks[m]);
            if (step >= 1.0 - wholeTolerance || std::abs(ticks[m] - rounded) < wholeTolerance)
                labels[m] = QString::number(qint64(rounded));
        }
        return labels;
    }
    if (scale == Scale::Logarithmic) {
        // Divisions grow along the axis: each label gets the decimals of the
        // narrower division beside it.
        for (int m = 0; m < n; ++m) {
            double gap = m + 1 < n ? ticks[m + 1] - ticks[m] : ticks[m] - ticks[m - 1];
            if (m > 0)
                gap = qMin(gap, ticks[m] - ticks[m - 1]);
            int decimals = decimalsFor(gap);
            if (m == 0 || m == n - 1)
                decimals = qMax(decimals, exactDecimals(ticks[m]));
            labels[m] = withoutTrailingZeros(fixed(ticks[m], decimals));
        }
        return labels;
    }
    // Linear: one number of decimals for the whole axis, no more than every
    // label needs; the ends may need more to show the range as it is.
    int decimals = decimalsFor((ticks.last() - ticks.first()) / (n - 1));
    while (decimals > 0) {
        bool allZero = true;
        for (double t : ticks)
            allZero = allZero && fixed(t, decimals).endsWith(QLatin1Char('0'));
        if (!allZero)
            break;
        --decimals;
    }
    for (int m = 0; m < n; ++m) {
        const bool end = m == 0 || m == n - 1;
        labels[m] = fixed(ticks[m], end ? qMax(decimals, exactDecimals(ticks[m])) : decimals);
    }
    return labels;
}

void ChartXTicker::thinLabels(QVector<QString> &labels, const QVector<double> &widths, double spacing, double minGap)
{
    const int n = labels.size();
    if (n < 2 || widths.size() != n)
        return;
    const int last = n - 1;
    int chosen = last;
    for (int stride : strides) {
        if (last % stride != 0)
            continue;
        bool fits = true;
        int previous = -1;
        for (int m = 0; m <= last && fits; m += stride) {
            if (labels[m].isEmpty())
                continue;
            if (previous >= 0)
                fits = (m - previous) * spacing >= (widths[previous] + widths[m]) / 2.0 + minGap;
            previous = m;
        }
        if (fits) {
            chosen = stride;
            break;
        }
    }
    for (int m = 0; m < n; ++m) {
        if (m % chosen != 0 && m != last)
            labels[m].clear();
    }
}

double ChartXTicker::axisLengthPx() const
{
    if (!m_axis || !m_axis->axisRect() || !m_axis->parentPlot())
        return 0.0;
    QCPAxisRect *rect = m_axis->axisRect();
    if (m_hintPx > 0.0 && m_axis->parentPlot()->viewport().size() == m_hintViewport)
        return m_hintPx;
    // Ticks are made before the plot is laid out for this paint: after a
    // resize the axis rectangle still has its old size, while the viewport
    // and the margins (set by the axes' labels) are already right or close.
    const QMargins margins = rect->margins();
    if (m_axis->orientation() == Qt::Horizontal) {
        const int length = m_axis->parentPlot()->viewport().width() - margins.left() - margins.right();
        return length > 0 ? length : rect->width();
    }
    const int length = m_axis->parentPlot()->viewport().height() - margins.top() - margins.bottom();
    return length > 0 ? length : rect->height();
}

bool ChartXTicker::setLengthHint(double px)
{
    const QSize viewport = m_axis && m_axis->parentPlot() ? m_axis->parentPlot()->viewport().size() : QSize();
    if (px == m_hintPx && viewport == m_hintViewport)
        return false;
    m_hintPx = px;
    m_hintViewport = viewport;
    return true;
}

void ChartXTicker::reserveEndMargins(double firstWidth, double lastWidth)
{
    // The first and last labels stand centred on the ends of the axis; the
    // plot drops a label that the widget's edge would cut, so the margins
    // beside the axis keep room for half of each (the layout of this paint
    // still follows).
    if (!m_axis || m_axis->orientation() != Qt::Horizontal || !m_axis->axisRect())
        return;
    QCPAxisRect *rect = m_axis->axisRect();
    QMargins minimum = rect->minimumMargins();
    const int left = int(std::ceil(firstWidth / 2.0)) + endLabelSlackPx;
    const int right = int(std::ceil(lastWidth / 2.0)) + endLabelSlackPx;
    if (minimum.left() != left || minimum.right() != right) {
        minimum.setLeft(left);
        minimum.setRight(right);
        rect->setMinimumMargins(minimum);
    }
}

void ChartXTicker::generate(const QCPRange &range, const QLocale &, QChar, int, QVector<double> &ticks,
                            QVector<double> *subTicks, QVector<QString> *tickLabels)
{
    ticks = divisionTicks(range.lower, range.upper, m_scale);
    m_lengthPx = axisLengthPx();
    if (subTicks)
        subTicks->clear();
    if (!tickLabels)
        return;
    QVector<QString> labels = divisionLabels(ticks, m_scale);
    if (m_axis && ticks.size() > 1) {
        const QFontMetrics metrics(m_axis->tickLabelFont());
        QVector<double> widths(labels.size());
        for (int m = 0; m < labels.size(); ++m)
            widths[m] = metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip, labels[m]).width();
        thinLabels(labels, widths, m_lengthPx / (ticks.size() - 1), metrics.height() / 2.0);
        reserveEndMargins(widths.first(), widths.last());
    }
    *tickLabels = labels;
}
