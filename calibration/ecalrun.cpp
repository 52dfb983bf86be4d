/*
 * Runs an electronic calibration from the first relay switch to the finished result. For each
 * standard it switches the module, sweeps until the reading has clearly moved away from the last
 * accepted sweep, and then fetches the module's table and interpolates it onto the measured
 * frequencies. The first accepted sweep fixes that frequency grid, and later sweeps are checked
 * against it, so the lists can be combined by index. One-port runs check that the error terms can
 * be solved at each point; two-port runs add a THROUGH and solve a twelve-term model. A failing
 * step stores its text in the shared result and returns false, which ends the run.
 */
#include "calibration/ecalrun.h"

#include "calibration/calkit.h"
#include "calibration/gridinterpolation.h"
#include "calibration/twelveterm.h"
#include "core/logsink.h"
#include "core/monotonicclock.h"
#include "core/sweeppoint.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ecal {

namespace {

using cd = std::complex<double>;

// These texts serve three uses: the module command, the name of the coefficient table and the
// progress text. FennixModule::setPortStandard recognises a through connection by the word
// THROUGH.
const QString Open = QStringLiteral("OPEN");
const QString Short = QStringLiteral("SHORT");
const QString Load = QStringLiteral("LOAD");
const QString Through = QStringLiteral("THROUGH");

const QString RelayNotConfirmed = QStringLiteral("Fennix relay switch not confirmed; continuing with latest reading");

bool finite(cd v)
{
    return std::isfinite(v.real()) && std::isfinite(v.imag());
}

// English text of a translatable one, placeholders filled from the first up.
QString filled(const StepText &step)
{
    QString text = step.text;
    for (qsizetype i = 0; i < step.args.size(); ++i)
        text.replace(QStringLiteral("{%1}").arg(i), step.args[i]);
    return text;
}

// The working state of one run; the steps share it.
class Run {
public:
    // Keeps references to its arguments, so they must outlive the object. The callbacks and the
    // request are not copied.
    Run(FennixModule &module, const Request &request, const SweepFunction &sweep, const StepFunction &step,
        MonotonicClock *clock)
        : module(module),
          request(request),
          sweep(sweep),
          step(step),
          clock(clock ? clock : MonotonicClock::system())
    {
    }

    RunResult execute();

private:
    void report(const QString &text, const QStringList &args, int percent);
    bool fail(const QString &message, bool logged);
    bool setModulePort(int port, const QString &standard, int partner);
    bool sweepChecked(QList<SweepPoint> &out);
    bool sweepSettled(QList<SweepPoint> &out);
    void accept(QList<SweepPoint> &out, const QList<SweepPoint> &points);
    bool readStandardCoefficients(int port, const QString &standard, ComplexList &actual);
    bool measureOnePortStandard(const QString &standard, int percent, ComplexList &raw, ComplexList &actual);
    bool measurePortStandard(int port, const QString &standard, int percent, QList<SweepPoint> &out,
                             ComplexList &actual);
    bool throughComplete(int first, int second, FennixCoefficients &table);
    bool gridBad(const QList<SweepPoint> &points) const;
    void takeGrid(const QList<SweepPoint> &points);
    bool runOnePort();
    bool runTwoPort();
    bool onePortTermsSolvable();
    void failSolve(const CalError &error);

    FennixModule &module;
    const Request &request;
    const SweepFunction &sweep;
    const StepFunction &step;
    MonotonicClock *clock;
    QList<SweepPoint> previous; // the last accepted sweep of the run
    QString moduleError;
    RunResult result;
};

// Works once for each object, as the result is moved out at the end. The checks come first so that
// a request that cannot work never switches a relay.
RunResult Run::execute()
{
    if (!request.validate(&result.error))
        return result;
    if (!module.link.port.isOpen()) {
        result.error = QStringLiteral("Fennix is not connected.");
        return result;
    }
    // The sweep callback is mandatory, since calling an empty std::function throws. The step
    // callback may be empty; report() tests for it.
    if (!sweep) {
        result.error = QStringLiteral("No sweep source was supplied for the calibration.");
        return result;
    }
    result.ok = request.twoPort ? runTwoPort() : runOnePort();
    if (result.ok)
        report(QStringLiteral("Done"), {}, 100);
    // `result` is a member, so a plain return would copy all its lists.
    return std::move(result);
}

void Run::report(const QString &text, const QStringList &args, int percent)
{
    if (step)
        step(StepText{text, args}, percent);
}

// Returns false so that callers can leave with it. A text stored here can remain after a run that
// recovered, so only `ok` tells whether the run failed.
bool Run::fail(const QString &message, bool logged)
{
    result.error = message;
    if (logged)
        logMessage(LogLevel::Warning, message);
    return false;
}

bool Run::setModulePort(int port, const QString &standard, int partner)
{
    moduleError.clear();
    if (module.setPortStandard(port, standard, partner, &moduleError))
        return true;
    return fail(QStringLiteral("Fennix port %1 %2: %3").arg(QString::number(port), standard, moduleError), true);
}

// Frequencies must be finite, not negative and strictly rising: 1e7 followed by 1e7 is refused.
// Once a grid is taken, each point must also lie within the tolerance of the grid's point of the
// same index. The caller checks the length first, which keeps grid[i] in range.
bool Run::gridBad(const QList<SweepPoint> &points) const
{
    const QList<double> &grid = result.calibration.freqs;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double f = points[i].frequency;
        if (!std::isfinite(f) || f < 0.0 || (i > 0 && !(f > points[i - 1].frequency)))
            return true;
        if (!grid.isEmpty() && !(std::abs(f - grid[i]) <= GridToleranceHz))
            return true;
    }
    return false;
}

// Makes up to three attempts and leaves `out` untouched if all fail. An error from the callback
// takes precedence over the point count, and the count over the grid, because gridBad indexes the
// grid by point.
bool Run::sweepChecked(QList<SweepPoint> &out)
{
    QString last;
    for (int attempt = 1; attempt <= SweepAttempts; ++attempt) {
        QString error;
        QList<SweepPoint> points = sweep(request.startHz, request.stopHz, request.points, &error);
        if (error.isEmpty() && points.size() != request.points)
            error = QStringLiteral("sweep returned %1 of %2 points")
                        .arg(QString::number(points.size()), QString::number(request.points));
        else if (error.isEmpty() && gridBad(points))
            error = QStringLiteral("sweep frequency grid differs from the requested calibration grid");
        if (error.isEmpty()) {
            out = std::move(points);
            return true;
        }
        last = error;
        // Only attempts that will be repeated are logged as retries; the last one goes into the
        // failure text below.
        if (attempt < SweepAttempts)
            logMessage(LogLevel::Info, QStringLiteral("ECal sweep retry %1 (%2)").arg(QString::number(attempt), error));
    }
    return fail(QStringLiteral("Sweep error: %1").arg(last), true);
}

void Run::accept(QList<SweepPoint> &out, const QList<SweepPoint> &points)
{
    previous = points;
    out = points;
}

// Decides whether the relay has switched by comparing new sweeps with the last accepted one, which
// normally belongs to the standard before. The very first sweep of a run has nothing to be
// compared with and is taken at once. A reading that never moves is accepted with a warning after
// 12 sweeps, so the fixed waits add up to at most 180 + 11 * 150 = 1830 ms, sweep time excluded.
bool Run::sweepSettled(QList<SweepPoint> &out)
{
    clock->sleepMs(FirstSweepWaitMs);
    QList<SweepPoint> latest;
    bool anyGood = false;
    int unconfirmed = 0;
    for (;;) {
        QList<SweepPoint> points;
        // All attempts of one sweep failed. If an earlier sweep of this standard was good, that
        // one is used with a warning; `latest` is filled by then, because a good sweep that does
        // not return is stored before the loop repeats.
        if (!sweepChecked(points)) {
            if (!anyGood)
                return false;
            logMessage(LogLevel::Warning, RelayNotConfirmed);
            accept(out, latest);
            return true;
        }
        anyGood = true;
        // `previous` stays the same during the loop, so slow drift between retries adds up against
        // the old standard instead of being lost from sweep to sweep.
        if (previous.isEmpty() || sweepDifference(previous, points) > SwitchThreshold) {
            accept(out, points);
            return true;
        }
        if (++unconfirmed >= MaxSettleSweeps) {
            logMessage(LogLevel::Warning, RelayNotConfirmed);
            accept(out, points);
            return true;
        }
        latest = std::move(points);
        clock->sleepMs(SettleRetryWaitMs);
    }
}

// Needs the calibration grid, so the standard must have been swept and takeGrid called before. The
// result has one value for each grid frequency.
bool Run::readStandardCoefficients(int port, const QString &standard, ComplexList &actual)
{
    moduleError.clear();
    const QString name = fennixStandardName(standard, port, 0);
    FennixCoefficients table;
    if (!module.fetchCoefficients(request.coefficientSet, name, &table, &moduleError))
        return fail(QStringLiteral("Fennix coefficients for %1: %2").arg(name, moduleError), true);
    // A single-port standard only needs its s11 column, so the other columns are not tested.
    if (table.freqs.isEmpty() || table.s11.size() != table.freqs.size())
        return fail(QStringLiteral("Incomplete Fennix coefficients for %1.").arg(name), false);
    actual.clear();
    for (double f : std::as_const(result.calibration.freqs))
        actual.append(interpolateCoefficients(table, table.s11, f));
    return true;
}

// Only the first call has an effect. A grid that followed later sweeps would no longer belong to
// the values already interpolated for earlier standards.
void Run::takeGrid(const QList<SweepPoint> &points)
{
    if (!result.calibration.freqs.isEmpty())
        return;
    for (const SweepPoint &p : points)
        result.calibration.freqs.append(p.frequency);
}

// The order matters: switch, settle, take the grid, then read the table, as the table is
// interpolated onto the grid. Only s11 of the sweep is kept.
bool Run::measureOnePortStandard(const QString &standard, int percent, ComplexList &raw, ComplexList &actual)
{
    report(QStringLiteral("Reading {0}..."), {standard}, percent);
    if (!setModulePort(request.port1, standard, 0))
        return false;
    QList<SweepPoint> points;
    if (!sweepSettled(points))
        return false;
    takeGrid(points);
    raw.clear();
    for (const SweepPoint &p : std::as_const(points))
        raw.append(p.s11);
    return readStandardCoefficients(request.port1, standard, actual);
}

// Goes through the same steps as measureOnePortStandard but hands out whole sweep points, because
// runTwoPort uses s11 for the slot and passes the full sweeps to the solver.
bool Run::measurePortStandard(int port, const QString &standard, int percent, QList<SweepPoint> &out,
                              ComplexList &actual)
{
    report(QStringLiteral("Reading P{0} {1}..."), {QString::number(port), standard}, percent);
    if (!setModulePort(port, standard, 0))
        return false;
    if (!sweepSettled(out))
        return false;
    takeGrid(out);
    return readStandardCoefficients(port, standard, actual);
}

// The error text is dropped on purpose, since a missing table has a fallback in runTwoPort. The
// table may be used only when this returns true: all four columns are then as long as the
// frequency list.
bool Run::throughComplete(int first, int second, FennixCoefficients &table)
{
    QString ignored;
    const QString name = fennixStandardName(Through, first, second);
    if (!module.fetchCoefficients(request.coefficientSet, name, &table, &ignored))
        return false;
    const qsizetype n = table.freqs.size();
    return n > 0 && table.s11.size() == n && table.s21.size() == n && table.s12.size() == n && table.s22.size() == n;
}

bool Run::onePortTermsSolvable()
{
    // Standards that did not switch (stuck relays) leave the three-term model
    // without a solution; such terms must not become a calibration.
    const CalSlot &cal = result.calibration;
    // The shared index is valid for all six lists: measured ones come from sweeps with the
    // requested point count, and actual ones get one value for each grid frequency.
    for (qsizetype i = 0; i < cal.freqs.size(); ++i) {
        const Complex3 actual{cal.stdOpen[i], cal.stdShort[i], cal.stdLoad[i]};
        const Complex3 measured{cal.open[i], cal.short_[i], cal.load[i]};
        const bool allFinite =
            std::all_of(actual.begin(), actual.end(), finite) && std::all_of(measured.begin(), measured.end(), finite);
        if (!allFinite || !solvePortSol(actual, measured)) {
            // Code 4 stands for a value that is not finite, 3 for finite values without a
            // solution. The index names the first bad point.
            failSolve(CalError{allFinite ? 3 : 4, nullptr, i});
            return false;
        }
    }
    return true;
}

// Keeps the failure twice: as a step that can be translated later and as finished English text for
// the result and the log.
void Run::failSolve(const CalError &error)
{
    result.errorStep = twoPortCalErrorMessage(error);
    fail(filled(result.errorStep), true);
}

// The || chain stops at the first standard that fails, so later standards are neither switched nor
// swept.
bool Run::runOnePort()
{
    CalSlot &cal = result.calibration;
    if (!measureOnePortStandard(Open, 25, cal.open, cal.stdOpen)
        || !measureOnePortStandard(Short, 50, cal.short_, cal.stdShort)
        || !measureOnePortStandard(Load, 75, cal.load, cal.stdLoad))
        return false;
    if (!onePortTermsSolvable())
        return false;
    cal.name = QStringLiteral("ECAL %1 (1-port)").arg(request.coefficientSet);
    cal.kit = CalKit::ideal();
    return true;
}

bool Run::runTwoPort()
{
    TwoPortStandards st;
    // actualP2 is optional and must hold a value before the -> accesses below.
    st.actualP2 = ActualStandards{};
    const int p1 = request.port1;
    const int p2 = request.port2;
    // The second port is parked on LOAD while the first goes through its standards. The first
    // port's series ends with LOAD and is not switched again, so it stays there in turn while the
    // second port is measured.
    if (!setModulePort(p2, Load, 0) || !measurePortStandard(p1, Open, 12, st.openP1, st.actualP1.open)
        || !measurePortStandard(p1, Short, 24, st.shortP1, st.actualP1.short_)
        || !measurePortStandard(p1, Load, 36, st.loadP1, st.actualP1.load)
        || !measurePortStandard(p2, Open, 48, st.openP2, st.actualP2->open)
        || !measurePortStandard(p2, Short, 60, st.shortP2, st.actualP2->short_)
        || !measurePortStandard(p2, Load, 72, st.loadP2, st.actualP2->load))
        return false;
    report(QStringLiteral("Reading THROUGH..."), {}, 84);
    if (!setModulePort(p1, Through, p2) || !sweepSettled(st.thru))
        return false;

    FennixCoefficients table;
    // The table from p1 to p2 is preferred; the opposite one is fetched only when the first is
    // missing or incomplete.
    bool haveTable = throughComplete(p1, p2, table);
    if (!haveTable && throughComplete(p2, p1, table)) {
        // The reverse table describes port2 -> port1; turn it round.
        std::swap(table.s11, table.s22);
        std::swap(table.s21, table.s12);
        haveTable = true;
    }
    CalSlot &cal = result.calibration;
    if (haveTable) {
        // Filled in a local list and moved into the optional thruTrue afterwards. Without a table
        // thruTrue stays empty, which is also tested when the slot's lists are filled.
        QList<SweepPoint> truth;
        for (double f : std::as_const(cal.freqs))
            truth.append({f, interpolateCoefficients(table, table.s11, f), interpolateCoefficients(table, table.s21, f),
                          interpolateCoefficients(table, table.s12, f), interpolateCoefficients(table, table.s22, f)});
        st.thruTrue = std::move(truth);
    } else {
        logMessage(LogLevel::Warning,
                   QStringLiteral("Fennix THROUGH coefficients unavailable; using an ideal THROUGH"));
    }

    CalError error;
    // `st` now holds seven sweeps on one grid, six single-port ones and the THROUGH. On failure
    // the run ends with no twelveTerm in the result.
    std::optional<TwelveTermCal> solved = solveTwelveTerm(st, &error);
    if (!solved) {
        failSolve(error);
        return false;
    }
    result.twelveTerm = std::move(solved);
    cal.name = QStringLiteral("ECAL %1 (2-port)").arg(request.coefficientSet);
    cal.kit = CalKit::ideal();
    // The slot receives only the first port's reflections and the THROUGH's s11 and s21; the
    // second port's standards reach the result through the solved model. Indexing by grid position
    // works because each accepted sweep has the requested number of points.
    for (qsizetype i = 0; i < cal.freqs.size(); ++i) {
        cal.open.append(st.openP1[i].s11);
        cal.short_.append(st.shortP1[i].s11);
        cal.load.append(st.loadP1[i].s11);
        cal.thru.append(st.thru[i].s21);
        cal.thru11.append(st.thru[i].s11);
    }
    cal.stdOpen = st.actualP1.open;
    cal.stdShort = st.actualP1.short_;
    cal.stdLoad = st.actualP1.load;
    // Without a module table stdThru stays empty instead of being filled with ideal values.
    if (st.thruTrue) {
        for (const SweepPoint &p : std::as_const(*st.thruTrue))
            cal.stdThru.append(p.s21);
    }
    return true;
}

} // namespace

// Reports the first rule that is broken. port2 is ignored for one-port requests, so its value may
// then be anything. On success the text is empty, which also clears an old error.
bool Request::validate(QString *error) const
{
    QString message;
    if (coefficientSet.trimmed().isEmpty())
        message = QStringLiteral("No Fennix coefficient set selected.");
    else if (port1 < 1 || port1 > 4)
        message = QStringLiteral("Fennix port 1 must be in 1..4.");
    else if (twoPort && (port2 < 1 || port2 > 4 || port2 == port1))
        message = QStringLiteral("Fennix ports must be two distinct ports in 1..4.");
    else if (!std::isfinite(startHz) || !std::isfinite(stopHz) || startHz < 0.0 || !(startHz < stopHz))
        message = QStringLiteral("The calibration sweep needs a finite, non-zero span.");
    else if (points < 2)
        message = QStringLiteral("The calibration needs at least two frequency points.");
    if (error)
        *error = message;
    return message.isEmpty();
}

RunResult run(FennixModule &module, const Request &request, const SweepFunction &sweep, const StepFunction &step,
              MonotonicClock *clock)
{
    return Run(module, request, sweep, step, clock).execute();
}

// A column whose length differs from the frequency list gives 0 instead of an error, so callers
// check the lengths beforehand if they must tell the two apart.
cd interpolateCoefficients(const FennixCoefficients &table, const QList<cd> &column, double hz)
{
    const QList<double> &f = table.freqs;
    const qsizetype n = f.size();
    if (n == 0 || column.size() != n)
        return {};
    return interpolateOnGrid(f, column, hz);
}

// Takes the largest change of the four S-parameters at each point and returns the median of these.
// A few noisy points cannot confirm a switch that way: changes of 0, 0, 0.01, 0.5 and 0.9 give
// 0.01, below the threshold of 0.02. Unequal or empty sweeps give infinity, which counts as a
// change.
double sweepDifference(const QList<SweepPoint> &a, const QList<SweepPoint> &b)
{
    const qsizetype n = a.size();
    if (n != b.size() || n == 0)
        return INFINITY;
    QList<double> moved;
    moved.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const SweepPoint &p = a[i];
        const SweepPoint &q = b[i];
        double m = 0.0;
        for (const cd d : {p.s11 - q.s11, p.s21 - q.s21, p.s12 - q.s12, p.s22 - q.s22}) {
            const double change = std::abs(d);
            // A reading that is not a number has no order; it counts as a change.
            m = std::max(m, change >= 0.0 ? change : INFINITY);
        }
        moved.append(m);
    }
    // Partial sorting is enough to place the middle element. For an even count this is the upper
    // of the two middle values: 0, 0, 0.1, 0.1 gives 0.1.
    std::nth_element(moved.begin(), moved.begin() + n / 2, moved.end());
    return moved[n / 2];
}

} // namespace ecal
