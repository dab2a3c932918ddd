#include "tools/rxemu/tentec_rx320_model.h"

#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

using kivo::rxemu::TenTecRX320Model;

using kivo::test::bytesOf;

TEST(TenTecRX320Model, AnswersTheQueries)
{
    TenTecRX320Model r;
    EXPECT_EQ(r.receive("?\r"), "VER 1.03\r");
    r.state().signalRaw = 10000;
    EXPECT_EQ(r.receive("X\r"), bytesOf({'X', 39, 16, 13}));
    // A reading whose bytes are CRs themselves.
    r.state().signalRaw = 13 * 256 + 13;
    EXPECT_EQ(r.receive("X\r"), bytesOf({'X', 13, 13, 13}));
    TenTecRX320Model other("VER 2.00");
    EXPECT_EQ(other.receive("?\r"), "VER 2.00\r");
}

TEST(TenTecRX320Model, SetCommandsTakeRawParameters)
{
    TenTecRX320Model r;
    // Parameters may be CR or zero bytes; the command ends with the CR after them.
    EXPECT_EQ(r.receive(QByteArray("N") + bytesOf({85, 13, 13, 0, 119, 112, 13})), "");
    EXPECT_EQ(r.state().coarse, 85 * 256 + 13);
    EXPECT_EQ(r.state().fine, 13 * 256);
    EXPECT_EQ(r.state().bfoFactor, 119 * 256 + 112);
    // Split anywhere.
    for (char c : QByteArray("M2\r"))
        EXPECT_EQ(r.receive(QByteArray(1, c)), "");
    EXPECT_EQ(r.state().mode, 2);
    EXPECT_EQ(r.receive(bytesOf({'W', 0, 13, 'W', 33, 13})), "");
    EXPECT_EQ(r.state().filter, 33);
    EXPECT_EQ(r.receive("G3\r"), "");
    EXPECT_EQ(r.state().agc, 3);
    EXPECT_EQ(r.receive(bytesOf({'A', 127, 10, 13})), "");
    EXPECT_EQ(r.state().lineAttenuation, 10);
    EXPECT_EQ(r.state().speakerAttenuation, 63);
    EXPECT_EQ(r.receive(bytesOf({'V', 127, 0, 13})), "");
    EXPECT_EQ(r.state().speakerAttenuation, 0);
    EXPECT_EQ(r.receive(bytesOf({'C', 127, 63, 13})), "");
    EXPECT_TRUE(r.silent());
    EXPECT_EQ(r.rejected(), 0);
    EXPECT_EQ(r.commands().last(), bytesOf({'C', 127, 63}));
}

TEST(TenTecRX320Model, RejectsWhatItDoesNotUnderstand)
{
    struct Case {
        QByteArray in;
        QByteArray then; // a good command after it still works
    };
    const Case cases[] = {
        {"Q\r", "?\r"},                       // unknown letter
        {"M4\r", "?\r"},                      // no FM on this receiver
        {bytesOf({'G', 1, 13}), "?\r"},          // AGC as a raw byte, not a digit
        {bytesOf({'W', 34, 13}), "?\r"},         // no filter 34
        {bytesOf({'V', 127, 64, 13}), "?\r"},    // attenuation beyond 63
        {bytesOf({'W', 'N', 1, 2, 3, 13}), "?\r"}, // "W" without its parameter: no CR where it belongs
    };
    for (const Case& c : cases) {
        TenTecRX320Model r;
        EXPECT_EQ(r.receive(c.in), "Z\r") << c.in.toHex().toStdString();
        EXPECT_EQ(r.receive(c.then), "VER 1.03\r") << c.in.toHex().toStdString();
        EXPECT_EQ(r.rejected(), 1);
    }
    // A bare CR is no command.
    TenTecRX320Model r;
    EXPECT_EQ(r.receive("\r\r"), "");
}

TEST(TenTecRX320Model, TunedFrequencyFromTheFactors)
{
    TenTecRX320Model r;
    EXPECT_EQ(r.tunedHz(), 0);
    // AM at 10 MHz with the 6 kHz filter, then USB.
    r.receive(QByteArray("M0\rN") + bytesOf({85, 239, 26, 169, 119, 112, 13}));
    EXPECT_EQ(r.tunedHz(), 10'000'000);
    r.receive(QByteArray("M1\rN") + bytesOf({85, 240, 41, 151, 119, 112, 13}));
    EXPECT_EQ(r.tunedHz(), 10'000'000);
}

TEST(TenTecRX320Model, EndlessGarbageKeepsNothing)
{
    TenTecRX320Model r;
    QByteArray noise(100000, 'Q');
    EXPECT_EQ(r.receive(noise), "");
    EXPECT_EQ(r.receive("\r?\r"), "VER 1.03\r");
    for (int i = 0; i < 3000; ++i)
        r.receive("M0\r");
    EXPECT_EQ(r.commands().size(), TenTecRX320Model::kHistorySize);
    EXPECT_EQ(r.commandCount(), 3001);
}
