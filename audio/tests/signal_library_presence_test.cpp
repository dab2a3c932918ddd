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
    // A copy of `from`; a damaged one claims to be built for another machine word, which the
    // loader refuses (a cut file would bring the loader itself down).
    const auto copy = [](const QString& from, const QString& to, bool damaged) {
        QFile in(from);
        QFile out(to);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray bytes = in.readAll();
        ASSERT_GT(bytes.size(), 4);
        if (damaged)
            bytes[4] = bytes[4] == 1 ? 2 : 1;
        out.write(bytes);
    };
    const struct {
        const char* name;
        std::function<void(const QString& file)> put;
        bool present;
        bool loads; // whatever the file is, the loader takes a library
    } cases[] = {
        {"no library", [](const QString&) {}, false, false},
        {"the suite's library", [&](const QString& file) { copy(built, file, false); }, true, true},
        {"a damaged copy of it", [&](const QString& file) { copy(built, file, true); }, true, false},
        {"a text file of its name",
         [](const QString& file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("nspGetLibVersion\n");
         },
         false, false},
        {"another library under its name",
         [&](const QString& file) { copy(QLibraryInfo::path(QLibraryInfo::LibrariesPath) + "/libQt6Core.so.6", file, false); },
         false, true},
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
