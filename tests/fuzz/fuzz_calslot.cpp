// A calibration-slot file: JSON text read into a slot, its port correction and
// the optional twelve-term model.
#include "calibration/calslotjson.h"
#include "tests/fuzz/fuzzinput.h"

#include <QJsonDocument>
#include <cmath>

namespace {

// Recognisable contents to preload a slot with, so that a failed read which still changes one of
// these fields shows up in sameSlot.
CalSlot sentinelSlot()
{
    CalSlot slot;
    slot.name = QStringLiteral("unchanged");
    slot.freqs = {1.0, 2.0};
    slot.open = {{0.5, 0.5}};
    return slot;
}

// Values are compared exactly, without a tolerance, since a slot has to survive the trip through
// JSON text unchanged. Of the kit only the name is compared here; the comparison of the written
// objects at the end of the target covers whatever else is saved.
bool sameSlot(const CalSlot &a, const CalSlot &b)
{
    return a.name == b.name && a.freqs == b.freqs && a.open == b.open && a.short_ == b.short_ && a.load == b.load
        && a.isolation == b.isolation && a.thru == b.thru && a.thru11 == b.thru11 && a.stdOpen == b.stdOpen
        && a.stdShort == b.stdShort && a.stdLoad == b.stdLoad && a.stdThru == b.stdThru && a.enhanced == b.enhanced
        && a.kit.name == b.kit.name;
}

// True when all six error-term lists hold n values and no real or imaginary part is NaN or
// infinite. With n at 0, empty lists pass.
bool termSetSized(const TermSet &s, qsizetype n)
{
    for (const ComplexList *list :
         {&s.directivity, &s.sourceMatch, &s.reflectionTracking, &s.loadMatch, &s.transmissionTracking, &s.isolation}) {
        if (list->size() != n)
            return false;
        for (const std::complex<double> &v : *list) {
            if (!std::isfinite(v.real()) || !std::isfinite(v.imag()))
                return false;
        }
    }
    return true;
}

} // namespace

// The raw bytes are wrapped without a copy. Text that isn't valid JSON, or whose top level isn't
// an object, gives an empty object, so the reader is run on that case too.
FUZZ_TARGET
{
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QJsonObject object = document.object();

    const CalSlot before = sentinelSlot();
    CalSlot slot = before;
    PortCorrection correction;
    correction.s11Delay = 123.0;
    std::optional<TwelveTermCal> model = TwelveTermCal();
    model->freqs = {7.0};
    QString error = QStringLiteral("unchanged");
    const bool ok = readCalibrationSlot(object, &slot, &correction, &error, &model);

    if (!ok) {
        // Nothing but the error text is written.
        FUZZ_CHECK(!error.isEmpty() && error != QLatin1String("unchanged"));
        // Compared with the copy taken before the call, which catches a reader that fills some
        // fields before it finds the error.
        FUZZ_CHECK(sameSlot(slot, before));
        FUZZ_CHECK(correction.s11Delay == 123.0);
        // The model was preset with one frequency, so both clearing it and overwriting its
        // frequencies on failure are noticed.
        FUZZ_CHECK(model && model->freqs == QList<double>{7.0});
        return 0;
    }
    FUZZ_CHECK(error.isEmpty());
    QString invalid;
    FUZZ_CHECK(slot.validate(&invalid));
    if (model) {
        // Error terms are matched to frequencies by index, so the model must share the slot's
        // frequency list and each term list must be as long. A successful read may also leave no
        // model, which skips these checks.
        FUZZ_CHECK(model->freqs == slot.freqs);
        FUZZ_CHECK(termSetSized(model->forward, slot.freqs.size()));
        FUZZ_CHECK(termSetSized(model->reverse, slot.freqs.size()));
    }

    // Without a model target the same object reads the same slot.
    CalSlot plain;
    PortCorrection plainCorrection;
    FUZZ_CHECK(readCalibrationSlot(object, &plain, &plainCorrection, nullptr));
    FUZZ_CHECK(sameSlot(plain, slot));

    // Saved as text and read back, the slot writes the same object again.
    const QJsonObject written = writeCalibrationSlot(slot, correction, model);
    const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(written).toJson()).object();
    CalSlot back;
    PortCorrection backCorrection;
    std::optional<TwelveTermCal> backModel;
    QString backError;
    FUZZ_CHECK(readCalibrationSlot(reread, &back, &backCorrection, &backError, &backModel));
    FUZZ_CHECK(sameSlot(back, slot));
    FUZZ_CHECK(backModel.has_value() == model.has_value());
    FUZZ_CHECK(writeCalibrationSlot(back, backCorrection, backModel) == written);
    return 0;
}
