// The x axis ticker of a chart pane: ten grid divisions from the first to the
// last frequency (or sweep point), even in pixels on a linear and on a
// logarithmic axis, labelled with the decimals a division needs. Only as many
// labels are shown as fit side by side at the axis's width when it is drawn;
// the first and the last tick always keep theirs. GUI thread.
#pragma once

#include <QSize>
#include <QString>
#include <QVector>
#include <qcustomplot.h>

class ChartXTicker : public QCPAxisTicker {
public:
    enum class Scale { Linear, Logarithmic, PointNumbers };

    // The axis whose width and tick label font decide which labels fit.
    explicit ChartXTicker(QCPAxis *axis);

    void setScale(Scale scale) { m_scale = scale; }
    Scale scale() const { return m_scale; }

    // The axis length the labels were last fitted to, and the length the
    // plot's layout then gave the axis: the next ticks are fitted to it while
    // the plot keeps its size. False when that hint was already given.
    double lengthUsedPx() const { return m_lengthPx; }
    bool setLengthHint(double px);

    void generate(const QCPRange &range, const QLocale &locale, QChar formatChar, int precision, QVector<double> &ticks,
                  QVector<double> *subTicks, QVector<QString> *tickLabels) override;

    // The eleven ticks of a range and their full labels, before thinning.
    static QVector<double> divisionTicks(double low, double high, Scale scale);
    static QVector<QString> divisionLabels(const QVector<double> &ticks, Scale scale);
    // Blanks labels until the rest stand at least minGap px apart; every
    // label's width in px, the ticks `spacing` px apart. Strides of 1, 2, 5
    // and 10 divisions keep the labels symmetric and both ends labelled.
    static void thinLabels(QVector<QString> &labels, const QVector<double> &widths, double spacing, double minGap);

private:
    double axisLengthPx() const;
    void reserveEndMargins(double firstWidth, double lastWidth);

    QCPAxis *m_axis;
    Scale m_scale = Scale::Linear;
    double m_lengthPx = 0.0;
    double m_hintPx = 0.0;
    QSize m_hintViewport;
};
