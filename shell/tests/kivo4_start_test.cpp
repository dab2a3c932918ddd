/*
 * Checks that the main window has its caption and an MDI area, and that instance() points at it
 * only while that window exists.
 */
#include "k4_main.h"
#include "kivo_test_support.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QProcess>

TEST(MainWindow, HasItsCaptionAndOneProcessWideReference)
{
    EXPECT_EQ(TKIVO4MF::instance(), nullptr);
    {
        TKIVO4MF w;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("KIVO 4"));
        EXPECT_EQ(TKIVO4MF::instance(), &w);
        EXPECT_NE(w.findChild<QMdiArea*>(QStringLiteral("mdiArea")), nullptr);
    }
    EXPECT_EQ(TKIVO4MF::instance(), nullptr);
}
