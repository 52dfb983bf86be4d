/*
 * Solves the slot's OPEN, SHORT and LOAD again with solvePortSol, point by point, keeping those
 * terms just long enough to judge them, and then scans the lists in `terms` for non-finite
 * numbers. The first failure ends the check, so a degenerate or implausible standard is reported
 * ahead of a non-finite term.
 */
#include "calibration/solvecheck.h"

#include "calibration/twelveterm.h"

#include <cmath>

namespace {

using cd = std::complex<double>;

bool finite(cd value)
{
    return std::isfinite(value.real()) && std::isfinite(value.imag());
}

} // namespace

std::optional<ecal::StepText> oneportSolveProblem(const CalSlot &slot, const ErrorTerms &terms)
{
    const qsizetype n = slot.freqs.size();
    // With one of the three captures absent, as in a response calibration, there is nothing to
    // solve again and the finite-number scan alone decides.
    const bool sol = !slot.open.isEmpty() && !slot.short_.isEmpty() && !slot.load.isEmpty();
    if (sol) {
        // A filled stdOpen selects stored actual values for all three standards, so stdShort and
        // stdLoad must then cover every frequency too.
        const bool electronic = !slot.stdOpen.isEmpty();
        for (qsizetype i = 0; i < n; ++i) {
            const double f = slot.freqs[i];
            const Complex3 actual = electronic
                ? Complex3{slot.stdOpen[i], slot.stdShort[i], slot.stdLoad[i]}
                : Complex3{slot.kit.standardGamma(CalKit::Open, f), slot.kit.standardGamma(CalKit::Short, f),
                           slot.kit.standardGamma(CalKit::Load, f)};
            const std::optional<OnePortTerms> port = solvePortSol(actual, {slot.open[i], slot.short_[i], slot.load[i]});
            if (!port)
                return twoPortCalErrorMessage(CalError{3, nullptr, i});
            // A passive port's directivity and source match stay within the
            // unit circle; standards that hardly differ (all three on the
            // same load) solve far outside it.
            if (std::abs(port->e00) > 1.0 || std::abs(port->e11) > 1.0)
                return twoPortCalErrorMessage(CalError{6, nullptr, i});
        }
    }
    // Empty lists pass, so terms that a calibration does not use cause no refusal.
    for (const ComplexList *list : {&terms.directivity, &terms.sourceMatch, &terms.reflectionTracking, &terms.isolation,
                                    &terms.transmissionTracking, &terms.loadMatch}) {
        for (qsizetype i = 0; i < list->size(); ++i) {
            if (!finite(list->at(i)))
                return ecal::StepText{
                    QStringLiteral("The solved error terms are not finite at point {0} - check the kit values and "
                                   "the measured standards."),
                    {QString::number(i + 1)}};
        }
    }
    return std::nullopt;
}
