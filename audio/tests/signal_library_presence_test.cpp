#include "audio/dsx_library.h"
#include "platform/app/signal_library.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>

#include <gtest/gtest.h>

#include <functional>

// The Audio command is shown when the signal-processing library is there, told without
// loading it; the library is loaded when audio runs, and a damaged one says so then.
TEST(SignalLibraryPresence, IsToldFromTheFileAndTheLoadSaysWhetherItCanBeUsed)
{
    const QString built = kivo::test::programFolder() + "/libkivo4dsx.so";
    ASSERT_TRUE(QFile::exists(built));
    const auto copyPart = [](const QString& from, const QString& to, qint64 share) {
        QFile in(from);
        QFile out(to);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.read(share > 0 ? in.size() / share : in.size()));
    };
    const struct {
        const char* name;
        std::function<void(const QString& file)> put;
        bool present;
        bool loads;
    } cases[] = {
        {"no library", [](const QString&) {}, false, false},
        {"the suite's library", [&](const QString& file) { copyPart(built, file, 1); }, true, true},
        {"a damaged copy of it", [&](const QString& file) { copyPart(built, file, 3); }, true, false},
        {"a text file of its name",
         [](const QString& file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("nspGetLibVersion\n");
         },
         false, false},
        {"another library under its name",
         [&](const QString& file) { copyPart(QLibraryInfo::path(QLibraryInfo::LibrariesPath) + "/libQt6Core.so.6", file, 1); },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = kivo::test::homeFolder() + "/dsx-" + QString::fromLatin1(c.name).replace(' ', '-');
        ASSERT_TRUE(QDir().mkpath(folder));
        c.put(folder + "/libkivo4dsx.so");
        EXPECT_EQ(kivo::signalLibraryPresent({folder}, false), c.present);
        kivo::audio::TDsxLibrary dsx;
        EXPECT_EQ(dsx.Load({folder}, false), c.loads);
    }
}
