// The built-in analyser: answers every driver operation from formulas (the
// one-port "Simulator" with noise, or the two-port "Keldor demo"), or replays
// an imported sweep. Lives on the device service's worker thread.
#pragma once

#include "devices/vnadevice.h"

// What the simulator offers: it takes the settings profile and calibrations
// of the family it stands in for, the Keldor's when started two-port.
DeviceCapabilities simulatorCapabilities(bool twoPort);

class SimulatorVna : public VnaDevice {
public:
    explicit SimulatorVna(bool twoPort);
    ~SimulatorVna() override;

    int dutModel() const { return m_dut; }
    void setDutModel(int id) { m_dut = id; }
    // Replays the points (ascending frequency) as the "Imported file" model.
    void setReplay(const QList<SweepPoint> &points, bool twoPort);

    bool open(const QString &port, QString *error) override;
    void close() override;
    bool isOpen() const override;
    const DeviceInfo &info() const override;
    int maxPoints() const override;
    QList<SweepPoint> sweep(double startHz, double stopHz, int points, QString *error) override;
    void setIfAverage(int count) override;
    bool supportsIfAverage() const override;
    bool isTwoPort() const override;
    QList<int> ifBandwidthOptions() const override;
    int ifBandwidth() const override;
    void setIfBandwidth(int hz) override;
    double batteryVoltage() override;
    bool screenshot(Screenshot *out, QString *error) override;
    bool setClock(qint64 secsSinceEpoch, QString *error) override;
    QString serialNumber() const override;
    bool isLost() override;

    // Width and height of the test picture.
    static constexpr int ScreenWidth = 160;
    static constexpr int ScreenHeight = 120;

private:
    bool replaying() const;
    void countSweep(int points);

    bool m_twoPort;
    bool m_connected = false;
    int m_dropAfter = -1;
    int m_sweepCount = 0;
    bool m_dropped = false;
    int m_dut = 0;
    int m_ifAverage = 1;
    int m_ifBandwidthHz = 8000;
    QList<SweepPoint> m_replay;
    bool m_replayTwoPort = false;
    DeviceInfo m_info;
};
