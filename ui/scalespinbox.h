// A spin box for chart scales of every format: it shows values with six
// significant digits (2.5e-09 s of delay, 1.2e-12 F) instead of a fixed
// number of decimals that would read 1e-9 as 0, and takes typed numbers
// with an exponent or an SI prefix ("2.5e-9", "2.5n", "-40"). The point is
// always the decimal separator. GUI thread.
#pragma once

#include <QDoubleSpinBox>

class ScaleSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit ScaleSpinBox(QWidget *parent = nullptr);

    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;

    // The value of a typed text; false for text that is not a number.
    static bool parseScaleText(const QString &text, double *value);
};
