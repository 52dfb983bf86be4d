// The Keldor packet frame, its resynchronising decoder and the payload codecs.
#include "devices/keldor/keldorprotocol.h"
#include "tests/support/fakekeldor.h"

#include <QtTest>

namespace {

// Replaces the last four bytes of a correct frame with the given checksum in little-endian order.
// The size does not change, so the length field stays right and the checksum is the one thing that
// can be wrong.
QByteArray frameWithCrc(quint8 type, const QByteArray &payload, quint32 crc)
{
    QByteArray frame = encodeKeldorPacket(type, payload);
    frame.chop(4);
    appendLe32(&frame, crc);
    return frame;
}

// Builds a 12-byte head (8-byte frequency, two 16-bit fields, the second being point index 7) and
// 9 bytes a sample. Three samples make 12 + 27 = 39 bytes. Samples beyond the given list are zero
// with descriptor 0.
QByteArray datapoint(int samples, const QList<QPair<quint8, std::complex<float>>> &given = {})
{
    QByteArray p;
    appendLe64(&p, 123456789);
    appendLe16(&p, 0);
    appendLe16(&p, 7);
    QByteArray re, im, desc;
    for (int i = 0; i < samples; ++i) {
        const auto s = i < given.size() ? given.at(i) : qMakePair(quint8(0), std::complex<float>(0, 0));
        char b[4];
        qToLittleEndian<float>(s.second.real(), b);
        re.append(b, 4);
        qToLittleEndian<float>(s.second.imag(), b);
        im.append(b, 4);
        desc.append(char(s.first));
    }
    // Samples are not interleaved: first come all real parts, then all imaginary parts, then one
    // descriptor byte for each sample.
    return p + re + im + desc;
}

} // namespace

class TestKeldorProtocol : public QObject {
    Q_OBJECT

private slots:
    // The string 123456789 is the usual check input, and 0xCBF43926 is the published CRC-32 result
    // for it. Inverting that gives 0x340BC6D9, not 0xD202D277, so the update checksum differs by
    // more than a final inversion.
    void crcCheckValues()
    {
        QCOMPARE(keldorCrc32("123456789"), 0xCBF43926u);
        QCOMPARE(keldorUpdateCrc(0xFFFFFFFFu, QByteArrayView("123456789")), 0xD202D277u);
        // Empty input returns the seed unchanged, so an empty part does not disturb a chain.
        QCOMPARE(keldorUpdateCrc(0xFFFFFFFFu, QByteArrayView()), 0xFFFFFFFFu);
        // Chained steps continue where the previous stopped.
        QCOMPARE(keldorUpdateCrc(keldorUpdateCrc(0xFFFFFFFFu, QByteArrayView("1234")), QByteArrayView("56789")),
                 0xD202D277u);
    }

    void idleFrame()
    {
        const QByteArray frame = encodeKeldorPacket(KeldorPacketType::Idle, QByteArray());
        // Start byte 5a, length 8 as 0800, type 0x14 = 20, then four checksum bytes. The length
        // counts the whole frame, which makes 8 the smallest possible value.
        QCOMPARE(frame, QByteArray::fromHex("5a0800141fb53d91"));
        QByteArray buffer = frame;
        KeldorPacket packet;
        quint64 dropped = 0;
        QVERIFY(decodeKeldorPacket(&buffer, &packet, &dropped));
        QCOMPARE(packet.type, quint8(20));
        QVERIFY(packet.payload.isEmpty());
        QVERIFY(buffer.isEmpty());
        QCOMPARE(dropped, 0u);
        // A null buffer is answered with false, and the dropped counter may be null as well.
        QVERIFY(!decodeKeldorPacket(nullptr, &packet, nullptr));
    }

    // The left column is what must remain in the buffer after one call. The dropped column counts
    // frames refused for their checksum; skipped garbage bytes and impossible lengths are not
    // counted.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<int>("dropped");

        const QByteArray status = encodeKeldorPacket(KeldorPacketType::Status, "ab");
        QTest::newRow("garbage without start byte")
            << QByteArray("\x01\x02\x03garbage", 10) << false << 0 << QByteArray() << 0;
        QTest::newRow("garbage before a frame") << QByteArray("\x11\x22zz") + status << true << 25 << QByteArray() << 0;
        // 7 is below the smallest frame of 8. The decoder gives up only the start byte and
        // searches on, since trusting the length would swallow the beginning of the real frame.
        QTest::newRow("length 7 costs one byte")
            << QByteArray::fromHex("5a0700") + status << true << 25 << QByteArray() << 0;
        // The bytes 01 20 read as 0x2001 = 8193, one above the limit. Accepting that length would
        // leave the decoder waiting while a good frame sits in the buffer.
        QTest::newRow("length 8193 costs one byte")
            << QByteArray::fromHex("5a0120") + status << true << 25 << QByteArray() << 0;
        // The whole frame has 8 + 2 = 10 bytes. Seven of them may still be completed by the next
        // read, so they must not be thrown away.
        QTest::newRow("incomplete frame stays") << status.left(7) << false << 0 << status.left(7) << 0;
        QTest::newRow("head only stays") << status.left(3) << false << 0 << status.left(3) << 0;
        // The bad frame is complete, so it is removed as a whole and counted, and the same call
        // goes on to decode the one behind it.
        QTest::newRow("wrong CRC dropped whole")
            << frameWithCrc(25, "ab", 0x12345678) + status << true << 25 << QByteArray() << 1;
        // A checksum field of 0 is accepted for type 27. The next row shows that type 5 gets no
        // such exception.
        QTest::newRow("datapoint with CRC 0") << frameWithCrc(27, datapoint(3), 0) << true << 27 << QByteArray() << 0;
        QTest::newRow("device info with CRC 0") << frameWithCrc(5, "xyz", 0) << false << 0 << QByteArray() << 1;
        QTest::newRow("frame then rest") << status + QByteArray::fromHex("5a08") << true << 25
                                         << QByteArray::fromHex("5a08") << 0;
    }

    void decoding()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, decodes);
        QFETCH(int, type);
        QFETCH(QByteArray, left);
        QFETCH(int, dropped);
        QByteArray buffer = input;
        KeldorPacket packet;
        quint64 count = 0;
        QCOMPARE(decodeKeldorPacket(&buffer, &packet, &count), decodes);
        // The type is compared only after a success, because a failed call promises nothing about
        // the packet.
        if (decodes)
            QCOMPARE(int(packet.type), type);
        QCOMPARE(buffer, left);
        QCOMPARE(int(count), dropped);
    }

    void incompleteFrameDecodesOnceComplete()
    {
        const QByteArray frame = encodeKeldorPacket(KeldorPacketType::Status, "temperature");
        // Nine bytes are the 4-byte head and the first 5 payload bytes. The failed first call must
        // leave them in place for the rest to be appended.
        QByteArray buffer = frame.left(9);
        KeldorPacket packet;
        QVERIFY(!decodeKeldorPacket(&buffer, &packet, nullptr));
        buffer += frame.mid(9);
        QVERIFY(decodeKeldorPacket(&buffer, &packet, nullptr));
        QCOMPARE(packet.payload, QByteArray("temperature"));
    }

    void sweepSettingsBytes()
    {
        const QByteArray p = encodeKeldorSweepSettings(1000000, 6000000000ULL, 101, 1000, -1000, 1);
        QCOMPARE(p.size(), 31);
        // In order: both frequencies in 8 bytes each, 101 points as 6500, the bandwidth 1000 as
        // e8030000 and the power -1000 as 18fc in two's complement. The same power appears again
        // near the end.
        QCOMPARE(p.toHex(),
                 QByteArray("40420f000000000000bca06501000000"
                            "6500e803000018fc0d410018fc0000"));
        // The last argument lands in bit 0 of byte 24: 1 gives 0x0D above, and 0 leaves 0x0C.
        QCOMPARE(quint8(encodeKeldorSweepSettings(1, 2, 2, 10, 0, 0).at(24)), quint8(0x0C));
    }

    // Protocol 9 needs 57 bytes, protocol 14 only 54. The 55th byte of protocol 14 is the port
    // count; where it is missing, and for protocol 9, two ports are assumed although the identity
    // says 4.
    void deviceInfoLayouts_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("ports");

        QTest::newRow("protocol 9, 56 bytes") << 9 << 56 << false << 0;
        QTest::newRow("protocol 9, 57 bytes") << 9 << 57 << true << 2;
        QTest::newRow("protocol 14, 53 bytes") << 14 << 53 << false << 0;
        QTest::newRow("protocol 14, 54 bytes") << 14 << 54 << true << 2;
        QTest::newRow("protocol 14, 55 bytes") << 14 << 55 << true << 4;
        QTest::newRow("protocol 14, 57 bytes") << 14 << 57 << true << 4;
        QTest::newRow("one byte") << 14 << 1 << false << 0;
    }

    void deviceInfoLayouts()
    {
        QFETCH(int, protocol);
        QFETCH(int, size);
        QFETCH(bool, accepted);
        QFETCH(int, ports);
        FakeKeldorIdentity id;
        id.protocol = quint16(protocol);
        id.ports = 4;
        id.hardwareRevision = 'C';
        const QByteArray full = FakeKeldor::deviceInfoPayload(id);
        QByteArray payload = full.left(size);
        // Cuts or zero-fills the payload to exactly the size in the row. qMax keeps the fill
        // length from going negative.
        payload.append(QByteArray(qMax(0, size - int(payload.size())), '\0'));
        KeldorDeviceInfo info;
        QCOMPARE(decodeKeldorDeviceInfo(payload, &info), accepted);
        if (!accepted)
            return;
        QCOMPARE(int(info.protocol), protocol);
        QCOMPARE(int(info.firmwareMajor), 3);
        QCOMPARE(int(info.firmwareMinor), 7);
        // The protocol 9 layout yields hardware ID 1 whatever the identity holds.
        QCOMPARE(int(info.hardwareId), protocol <= 9 ? 1 : int(id.hardwareId));
        QCOMPARE(int(info.hardwareRevision), int('C'));
        QCOMPARE(info.minFrequencyHz, id.minHz);
        QCOMPARE(info.maxFrequencyHz, id.maxHz);
        QCOMPARE(info.minIfBandwidthHz, id.minIfHz);
        QCOMPARE(info.maxIfBandwidthHz, id.maxIfHz);
        QCOMPARE(info.maxPoints, id.maxPoints);
        QCOMPARE(info.minPowerCdbm, id.minPowerCdbm);
        QCOMPARE(info.maxPowerCdbm, id.maxPowerCdbm);
        QCOMPARE(int(info.portCount), ports);
    }

    // A valid size is 12 + 9n with n of at least 3. So 30 bytes divide evenly but hold just two
    // samples, and 40 is one byte more than n = 3 needs.
    void datapointSizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("11 bytes") << 11 << false;
        QTest::newRow("30 bytes, n = 2") << 30 << false;
        QTest::newRow("39 bytes, n = 3") << 39 << true;
        QTest::newRow("40 bytes") << 40 << false;
        QTest::newRow("66 bytes, n = 6") << 66 << true;
    }

    void datapointSizes()
    {
        QFETCH(int, size);
        QFETCH(bool, accepted);
        // Builds the nearest whole number of samples, and resize() then sets the exact size: 40
        // starts as 39 bytes and 11 as the bare 12-byte head.
        QByteArray payload = datapoint(qMax(0, (size - 12) / 9));
        payload.resize(size);
        KeldorDatapoint point;
        QCOMPARE(decodeKeldorDatapoint(payload, &point), accepted);
        if (accepted) {
            QCOMPARE(point.values.size(), (size - 12) / 9);
            QCOMPARE(point.stages.size(), point.values.size());
            QCOMPARE(point.receivers.size(), point.values.size());
            QCOMPARE(int(point.pointIndex), 7);
            QCOMPARE(point.frequencyHz, 123456789u);
        }
    }

    // Sample 3 is the first checked for stage 1, with receiver 0x12 as its reference. The samples
    // are stored as 32-bit floats, so agreement within 1e-12 needs model values that survive that
    // storage.
    void sParametersFromRatios()
    {
        KeldorDatapoint point;
        QVERIFY(decodeKeldorDatapoint(FakeKeldor::datapointPayload(1000000000, 3), &point));
        QCOMPARE(int(point.stages.at(3)), 1);
        QCOMPARE(int(point.receivers.at(3)), 0x12);
        SweepPoint p;
        QVERIFY(keldorSParameters(point, &p));
        const SweepPoint m = FakeKeldor::modelPoint(1e9);
        QCOMPARE(p.frequency, 1e9);
        QVERIFY(std::abs(p.s11 - m.s11) < 1e-12);
        QVERIFY(std::abs(p.s21 - m.s21) < 1e-12);
        QVERIFY(std::abs(p.s12 - m.s12) < 1e-12);
        QVERIFY(std::abs(p.s22 - m.s22) < 1e-12);
    }

    // In a descriptor, 0x20 stands for stage 1 and the rest is the receiver: 0x32 is 0x20 + 0x12,
    // the reference of stage 1, and 0x21 is its receiver 1. Stage 0 is complete in every row, so
    // the fault lies in stage 1.
    void ratioFailures_data()
    {
        using S = QPair<quint8, std::complex<float>>;
        QTest::addColumn<QByteArray>("payload");
        // Stage 0: reference 0x11, receivers 1 and 2; stage 1 as named.
        const S r0{0x11, {2, 0}}, a{1, {1, 0}}, b{2, {0, 1}};
        QTest::newRow("stage 1 without reference")
            << datapoint(6, {r0, a, b, S{0x21, {1, 0}}, S{0x22, {1, 0}}, S{0x21, {1, 1}}});
        QTest::newRow("stage 1 reference zero")
            << datapoint(6, {r0, a, b, S{0x32, {0, 0}}, S{0x21, {1, 0}}, S{0x22, {1, 0}}});
        // Dividing by infinity would give a plausible ratio of 0, so the reference has to be
        // checked for being finite as well as for being nonzero.
        QTest::newRow("stage 1 reference infinite")
            << datapoint(6, {r0, a, b, S{0x32, {INFINITY, 0}}, S{0x21, {1, 0}}, S{0x22, {1, 0}}});
        // Receiver 1 appears twice to keep six samples. The count is right, so the missing
        // receiver has to be noticed by its descriptor.
        QTest::newRow("stage 1 missing receiver 2")
            << datapoint(6, {r0, a, b, S{0x32, {1, 0}}, S{0x21, {1, 0}}, S{0x21, {1, 0}}});
    }

    void ratioFailures()
    {
        QFETCH(QByteArray, payload);
        KeldorDatapoint point;
        QVERIFY(decodeKeldorDatapoint(payload, &point));
        std::complex<double> s11;
        // Stage 0 still works alone: receiver 1 holds 1 and the reference 2, which gives 0.5.
        QVERIFY(keldorReceiverRatio(point, 0, 1, &s11));
        QCOMPARE(s11, std::complex<double>(0.5, 0));
        SweepPoint p;
        // The marker shows that keldorSParameters writes its output only once all ratios are
        // known, so a caller never sees a half-filled point.
        p.frequency = -1;
        QVERIFY(!keldorSParameters(point, &p));
        QCOMPARE(p.frequency, -1.0); // untouched
    }

    void littleEndianReaders()
    {
        const QByteArray b = QByteArray::fromHex("0102030405060708");
        QCOMPARE(readLe32(b, 0), 0x04030201u);
        QCOMPARE(readLe64(b, 0), 0x0807060504030201ULL);
        // Reading 4 bytes from offset 5, or 8 bytes from offset 1, would run past the 8 available.
        // The readers then return 0, which a caller cannot tell from a stored 0.
        QCOMPARE(readLe32(b, 5), 0u);
        QCOMPARE(readLe64(b, 1), 0u);
    }
};

QTEST_GUILESS_MAIN(TestKeldorProtocol)
#include "tst_keldorprotocol.moc"
