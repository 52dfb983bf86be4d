// Bridge between the scikit-rf cross-check script and the calibration engine:
// one JSON request on stdin, one JSON answer on stdout.
//   {"op":"gamma","kit":{...},"freqs":[...]}          kit standards per frequency
//   {"op":"oneport","slot":{...},"dut":[re,im,...]}    solve a slot, correct S11
//   {"op":"twelveterm","standards":{...},"dut":[...]}  solve SOLT, correct a sweep
// Sweeps travel as flat arrays of nine numbers per point: f, S11, S21, S12, S22.
#include "calibration/calslotjson.h"
#include "calibration/twelveterm.h"

#include <QFile>
#include <QJsonDocument>
#include <QTextStream>
#include <cstdio>

namespace {

// Stops at the last whole point: the loop needs index i + 8 to exist, so a shorter tail is
// dropped. An array of 20 numbers gives two points and leaves two numbers unread. An empty array
// gives an empty sweep.
QList<SweepPoint> sweepFromJson(const QJsonArray &a)
{
    QList<SweepPoint> out;
    for (qsizetype i = 0; i + 8 < a.size(); i += 9) {
        SweepPoint p;
        p.frequency = a[i].toDouble();
        p.s11 = {a[i + 1].toDouble(), a[i + 2].toDouble()};
        p.s21 = {a[i + 3].toDouble(), a[i + 4].toDouble()};
        p.s12 = {a[i + 5].toDouble(), a[i + 6].toDouble()};
        p.s22 = {a[i + 7].toDouble(), a[i + 8].toDouble()};
        out.append(p);
    }
    return out;
}

// Writes the numbers in the order sweepFromJson reads them. The points carry no labels, so an
// order changed in one of the two functions alone would swap S-parameters without any parse error.
QJsonArray sweepToJson(const QList<SweepPoint> &points)
{
    QJsonArray a;
    for (const SweepPoint &p : points) {
        a.append(p.frequency);
        for (const std::complex<double> &v : {p.s11, p.s21, p.s12, p.s22}) {
            a.append(v.real());
            a.append(v.imag());
        }
    }
    return a;
}

ActualStandards actualFromJson(const QJsonObject &o)
{
    bool ok = true;
    ActualStandards a;
    a.open = complexListFromJson(o.value(QLatin1String("open")), ok);
    a.short_ = complexListFromJson(o.value(QLatin1String("short")), ok);
    a.load = complexListFromJson(o.value(QLatin1String("load")), ok);
    return a;
}

// The kit is wrapped in a slot object with a single frequency so that readCalibrationSlot can read
// it. That frequency takes no part in the answer: the standards are worked out at the request's
// own "freqs".
QJsonObject gamma(const QJsonObject &req)
{
    CalSlot slot;
    PortCorrection pc;
    QJsonObject slotObject;
    slotObject.insert(QLatin1String("freqs"), QJsonArray{1.0});
    slotObject.insert(QLatin1String("kit"), req.value(QLatin1String("kit")));
    QString error;
    // A refused kit is still an answer: main prints it and exits with 0, so the caller has to look
    // for "error" and not at the exit status.
    if (!readCalibrationSlot(slotObject, &slot, &pc, &error))
        return {{QLatin1String("error"), error}};
    // The four lists grow together, so index i in each belongs to freqs[i].
    ComplexList open, shrt, load, thru;
    for (const QJsonValue &v : req.value(QLatin1String("freqs")).toArray()) {
        const double f = v.toDouble();
        open.append(slot.kit.standardGamma(CalKit::Open, f));
        shrt.append(slot.kit.standardGamma(CalKit::Short, f));
        load.append(slot.kit.standardGamma(CalKit::Load, f));
        thru.append(slot.kit.throughTransmission(f));
    }
    return {{QLatin1String("open"), complexListToJson(open)},
            {QLatin1String("short"), complexListToJson(shrt)},
            {QLatin1String("load"), complexListToJson(load)},
            {QLatin1String("thru"), complexListToJson(thru)}};
}

// Solves the slot, then corrects "dut" as a sweep whose S11 holds the values and whose other
// parameters are zero. PortCorrection::none() is applied instead of the slot's own correction, so
// "corrected" shows the effect of the error terms alone.
QJsonObject onePort(const QJsonObject &req)
{
    CalSlot slot;
    PortCorrection pc;
    QString error;
    if (!readCalibrationSlot(req.value(QLatin1String("slot")).toObject(), &slot, &pc, &error))
        return {{QLatin1String("error"), error}};
    const ErrorTerms t = slot.solve();
    bool ok = true;
    const ComplexList dut = complexListFromJson(req.value(QLatin1String("dut")), ok);
    QList<SweepPoint> points;
    // Values and frequencies are paired by index. value(i) gives 0 past the end where [] would
    // assert or read out of range: with three slot frequencies, a fourth value gets frequency 0.
    for (qsizetype i = 0; i < dut.size(); ++i)
        points.append(SweepPoint{slot.freqs.value(i), dut[i], {}, {}, {}});
    ComplexList corrected;
    for (const SweepPoint &p : t.apply(points, PortCorrection::none()))
        corrected.append(p.s11);
    // The terms and the corrected values go out whether or not the solve succeeded, so "valid" has
    // to be read first.
    return {{QLatin1String("valid"), t.valid},
            {QLatin1String("directivity"), complexListToJson(t.directivity)},
            {QLatin1String("sourceMatch"), complexListToJson(t.sourceMatch)},
            {QLatin1String("reflectionTracking"), complexListToJson(t.reflectionTracking)},
            {QLatin1String("corrected"), complexListToJson(corrected)}};
}

QJsonObject twelveTerm(const QJsonObject &req)
{
    const QJsonObject s = req.value(QLatin1String("standards")).toObject();
    // A key that is absent gives an empty array and therefore an empty sweep; whether that is
    // acceptable is left to solveTwelveTerm.
    auto sweep = [&s](const char *key) { return sweepFromJson(s.value(QLatin1String(key)).toArray()); };
    TwoPortStandards st;
    st.openP1 = sweep("openP1");
    st.shortP1 = sweep("shortP1");
    st.loadP1 = sweep("loadP1");
    st.openP2 = sweep("openP2");
    st.shortP2 = sweep("shortP2");
    st.loadP2 = sweep("loadP2");
    st.thru = sweep("thru");
    // Assigned only when the key is there: an absent key leaves the member at its default, while a
    // present but empty array assigns an empty sweep. The same holds for thruTrue and actualP2.
    if (s.contains(QLatin1String("isolation")))
        st.isolation = sweep("isolation");
    if (s.contains(QLatin1String("thruTrue")))
        st.thruTrue = sweep("thruTrue");
    st.actualP1 = actualFromJson(s.value(QLatin1String("actualP1")).toObject());
    if (s.contains(QLatin1String("actualP2")))
        st.actualP2 = actualFromJson(s.value(QLatin1String("actualP2")).toObject());
    CalError error;
    const std::optional<TwelveTermCal> cal = solveTwelveTerm(st, &error);
    // The code is reported in every case, but the term sets and the corrected sweep only when
    // there is a solution.
    QJsonObject out{{QLatin1String("code"), int(error.code)}};
    if (cal) {
        out.insert(QLatin1String("forward"), termSetToJson(cal->forward));
        out.insert(QLatin1String("reverse"), termSetToJson(cal->reverse));
        out.insert(QLatin1String("corrected"),
                   sweepToJson(cal->apply(sweepFromJson(req.value(QLatin1String("dut")).toArray()))));
    }
    return out;
}

} // namespace

// Exit status 2 means that stdin could not be opened or did not hold valid JSON. Every other
// outcome, an unknown op included, exits with 0 and an answer on stdout.
int main()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 2;
    QJsonParseError parse;
    // readAll waits for the end of input, so the caller must close its end of the pipe before it
    // waits for the answer. Valid JSON that is not an object becomes an empty request here and
    // ends as "unknown op".
    const QJsonObject req = QJsonDocument::fromJson(in.readAll(), &parse).object();
    if (parse.error != QJsonParseError::NoError) {
        std::fprintf(stderr, "calcheck: %s\n", qPrintable(parse.errorString()));
        return 2;
    }
    const QString op = req.value(QLatin1String("op")).toString();
    QJsonObject answer;
    if (op == QLatin1String("gamma"))
        answer = gamma(req);
    else if (op == QLatin1String("oneport"))
        answer = onePort(req);
    else if (op == QLatin1String("twelveterm"))
        answer = twelveTerm(req);
    else
        answer = {{QLatin1String("error"), QStringLiteral("unknown op")}};
    const QByteArray text = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}
