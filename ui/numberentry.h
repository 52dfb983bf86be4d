// Spin boxes for typed numbers. A number past the range may be typed in full
// and is taken as the nearest limit when editing finishes (the plain Qt boxes
// drop the keystroke that leaves the range, so "7000" with a maximum of 6300
// becomes 700). The decimal separator is the point in every language, as the
// program's value texts print it; a typed comma is taken as the point. GUI
// thread.
#pragma once

#include <QDoubleSpinBox>
#include <QSpinBox>

class NumberEntrySpinBox : public QSpinBox {
public:
    explicit NumberEntrySpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

class NumberEntryDoubleSpinBox : public QDoubleSpinBox {
public:
    explicit NumberEntryDoubleSpinBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};
