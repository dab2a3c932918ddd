// Which levels a scan reads after a tune.

#include "database/scanwindow/scan_radios.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace kivo::scanwindow;

TEST(ScanReadingGate, TheOldChannelsRepliesAreNotTheNewChannelsLevel)
{
    // Events after a tune of radio 1 to 9505 kHz: "F hz" a frequency report, "L" a level
    // (with the answer whether it counts), "L2" a level of radio 2.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, bool>> events; // event, counts (for levels)
        bool hasLevel;                                     // the channel has a level at the end
    };
    const Case cases[] = {
        {"a receiver that reports levels only: the first one", {{"L", true}, {"L", true}}, true},
        {"a reply of the old frequency, then the new one",
         {{"F 9500000", false}, {"L", false}, {"F 9505000", false}, {"L", true}}, true},
        {"the new frequency, shown to 10 Hz", {{"F 9505010", false}, {"L", true}}, true},
        {"the old frequency after the new one was read", {{"F 9505000", false}, {"L", true}, {"F 9500000", false}, {"L", true}}, true},
        {"another radio's level", {{"L2", false}, {"L", true}}, true},
        {"only a reply of the old frequency", {{"F 9500000", false}, {"L", false}}, false},
        {"nothing reported since the tune", {}, false},
        {"only another radio's level", {{"L2", false}}, false},
    };
    for (const Case& c : cases) {
        TScanReadingGate gate;
        gate.Reset(1);
        gate.Tuned(1, 9505000);
        for (const auto& [event, counts] : c.events) {
            if (event[0] == 'F')
                gate.FrequencyReported(1, std::stoi(event.substr(2)));
            else
                EXPECT_EQ(gate.TakeLevel(event == "L2" ? 2 : 1), counts) << c.what << ": " << event;
        }
        EXPECT_EQ(gate.HasLevel(1), c.hasLevel) << c.what;
    }
}
