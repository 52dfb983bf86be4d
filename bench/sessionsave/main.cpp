// What one session or profile save costs on the window's thread with a
// large one-port calibration applied, against the same save without one:
// the profile state saved and the settings written out, as the 30 s
// autosave and a family switch do. Prints "name value unit" lines.
#include "calibration/calslotjson.h"
#include "devices/deviceservice.h"
#include "workflow/windowmodels.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <complex>
#include <cstdio>
#include <vector>

namespace {

CalSlot oneportSlot(int n)
{
    using cd = std::complex<double>;
    CalSlot slot;
    for (int i = 0; i < n; ++i) {
        const double f = 1e6 + 6e9 * i / (n - 1);
        const double phase = -2.0 * M_PI * f * 1e-10;
        slot.freqs.append(f);
        slot.open.append(std::polar(0.95, phase));
        slot.short_.append(std::polar(0.93, phase + M_PI));
        slot.load.append(cd(0.01 + 1e-3 * std::sin(i * 0.01), 2e-3));
    }
    return slot;
}

// Median of `runs` saves, in ms; a start-frequency change before each makes
// the profile differ, as a user's edit does between autosaves.
double medianSaveMs(WindowModels &models, int runs)
{
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        models.stimulus.onStartEdited(10.0 + r);
        QElapsedTimer timer;
        timer.start();
        models.profiles.saveProfileState();
        QSettings().sync();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Varnholt"));
    QCoreApplication::setApplicationName(QStringLiteral("Pelorix-bench"));
    DeviceService service(DeviceServiceSetup::standard());
    {
        WindowModels models(&service);
        std::printf("session_save_no_calibration %.2f ms\n", medianSaveMs(models, 9));
        for (int n : {1001, 65535}) {
            UiText error;
            const QJsonObject object = writeCalibrationSlot(oneportSlot(n), PortCorrection(), std::nullopt);
            if (!models.calibration.applySlotObject(object, models.profiles.activeFamily(), &error)) {
                std::fprintf(stderr, "calibration not applied: %s\n", qPrintable(uiTrText(error)));
                return 1;
            }
            std::printf("session_save_calibration_%d %.2f ms\n", n, medianSaveMs(models, 9));
        }
    }
    service.shutdown();
    return 0;
}
