#pragma once

// The suite's modules as a program gets them (platform/app/suite_module.h), for the tests of
// each module: a case runs in a process of its own (a program loads a module once), with the
// modules looked for in the build's module folder or in an empty one, makes something through
// the module and says what came of it.

#include "platform/app/signal_library.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

namespace kivo::testing {

struct ModuleCase {
    const char* name;
    bool moduleThere;        // the build's module folder, or an empty one
    const char* saidMatches; // what the case's process says
};

inline std::string ModuleCaseName(const ::testing::TestParamInfo<ModuleCase>& info)
{
    return info.param.name;
}

// Runs `make` in a process of its own, with the modules looked for in `moduleFolder` when the
// case has the module there, else in an empty folder. `make` answers whether what it made is
// sound, or throws with the reason; the process says "made by the module" (and ends with 0),
// "made wrongly" (1) or "not made: <the reason>" (2). The case expects 0 with the module there
// and 2 without, and what it says to match `saidMatches`.
inline void ExpectMadeByTheModuleOrTold(const ModuleCase& c, const QString& moduleFolder, const std::function<bool()>& make)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QString folder = c.moduleThere ? moduleFolder : empty.path();
    const auto run = [&folder, &make] {
        kivo::setSignalLibraryFolders(QStringList{folder});
        try {
            const bool sound = make();
            std::fprintf(stderr, "%s\n", sound ? "made by the module" : "made wrongly");
            std::exit(sound ? 0 : 1);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "not made: %s\n", e.what());
            std::exit(2);
        }
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(c.moduleThere ? 0 : 2), c.saidMatches);
}

} // namespace kivo::testing
