// Texts of measured values and frequencies, and the parser of typed
// frequencies. Locale-independent: "." is always the decimal separator.
// Free, reentrant functions.
#pragma once

#include <QString>

// value with an SI prefix (T … f) and the unit, `digits` significant digits;
// "—", "∞" or "−∞" for a non-finite value.
QString formatQuantity(double value, const QString &unit, int digits);

// " GHz", " MHz", " kHz" or " Hz" by magnitude, fixed decimals (at most 6,
// 6 and 3; none in Hz); "—", "∞" or "−∞" for a non-finite value.
QString formatFrequency(double hz, int decimals);

// Short label such as "1.5G", "433.92M", "12.5k" or "999".
QString formatFrequencyCompact(double hz);

// A typed frequency: a signed decimal number, an optional exponent and an
// optional unit (k/khz, m/mhz, g/ghz, hz; any case; "m" is mega). Returns Hz;
// 0 with *ok false for any other text. ok may be null.
double parseFrequencyText(const QString &text, bool *ok);
