#pragma once

// What the tests of the two windows share: a main window with the Prop and Forecast commands,
// whose propagation service runs the real model and keeps what it answered last.

#include "propagation/forecast/forecast_commands.h"
#include "shell/main/k4_main.h"
#include "shell/propagation/k4_main_propagation.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>

#include <memory>

namespace kivo::propagation::test {

class ForecastWindows : public testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override { stop(); }

    void start()
    {
        main = std::make_unique<TKIVO4MF>(QStringList{});
        InstallForecastCommands(*main);
        ASSERT_TRUE(kivo::test::waitUntil([this] { return main->startupCompleted(); }));
        kivo::shell::TMainConfigRec c = main->config();
        c.HomeLat = 52;
        c.HomeLon = -1;
        c.HomeName = QStringLiteral("Home");
        c.Flux = 150;
        c.KIndex = 2;
        c.DistanceUnit = 1;
        main->setConfig(c);
        runs = 0;
        main->propagation().setModel([this](const TPropInputRec& in, TPropOutputRec& out) {
            ++runs;
            const bool ok = PredictPropagation(in, out);
            if (ok)
                lastOutput = out;
            return ok;
        });
    }
    // The program ends as the user ends it: the layout and the settings are written.
    void stop()
    {
        if (main)
            main->close();
        main.reset();
    }

    // Saves a picture of `w` when KIVO_SCREENSHOT_DIR names a folder.
    static void screenshot(QWidget& w, const QString& name)
    {
        const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        // The charts lay out their axes and titles on posted events.
        kivo::test::waitUntil([] { return false; }, 200);
        w.grab().save(QDir(folder).filePath(name));
    }

    std::unique_ptr<TKIVO4MF> main;
    int runs = 0;
    TPropOutputRec lastOutput;
};

} // namespace kivo::propagation::test
