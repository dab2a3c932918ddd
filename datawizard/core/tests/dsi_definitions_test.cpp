#include "datawizard/core/dsi_definitions.h"

#include <gtest/gtest.h>

using namespace kivo::dsi;
using namespace kivo::database;

TEST(SplitAtDelimiters, Pieces)
{
    EXPECT_EQ(SplitAtDelimiters(QStringLiteral("Freq in Hz;Freq in kHz;Freq in MHz"), QStringLiteral(";")),
              (QStringList{"Freq in Hz", "Freq in kHz", "Freq in MHz"}));
}
