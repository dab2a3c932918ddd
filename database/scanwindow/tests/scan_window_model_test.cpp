// The scan window's decisions without a window: the commands of each UI state, the radios a
// scan takes, the graph's pages, and the texts and values of the list and the dialogs.

#include "database/scanwindow/scan_window_model.h"

#include "database/scan/k4scan_container.h"
#include "core/drag_drop_record.h"

#include "receiver/K4Receiver90LIB_TLB.h"

#include <gtest/gtest.h>

using namespace kivo::scanwindow;
using kivo::scan::TK4ScanContainer;

namespace {

// The commands offered in states 0..4 with every further condition met: one column per
// state, "x" where the command is offered.
struct OfferRow {
    // One of the sc command constants, used as the first argument to ScanCommandOffered.
    int tag;
    const char* states; // five characters, state 0 first
};
// One row for each command; the size check in the test below fails unless the table has exactly
// kScanCommandCount rows, so each new command needs a row here.
constexpr OfferRow kOffers[] = {
    {scStart, ".xx.."},        {scStop, "...xx"},          {scPause, "...x."},       {scResume, "....x"},
    {scNewProfile, "xxx.."},   {scNewScanlist, "xxx.."},   {scOpen, "xxx.."},        {scSave, ".xx.."},
    {scSaveAs, ".xx.."},       {scClose, ".xx.."},         {scAdd, "..x.."},         {scAddFromRadio, "..x.."},
    {scDelete, "..x.."},       {scEdit, "..x.."},          {scParameters, "..x.."},  {scEditProfile, ".x..."},
    {scEditDescription, ".xx.."}, {scNextPage, "....x"},   {scPriorPage, "....x"},   {scCloseGraph, ".xx.."},
    {scPaste, "..x.."},
};

} // namespace

TEST(ScanWindowCommands, EachStateOffersItsCommandsWhenEverythingElseIsThere)
{
    // Each further condition is set so it allows its command: a radio is open, the graph is shown,
    // a station is on the clipboard, and page 2 of 3 lets both Next Page and Prior Page through.
    TScanConditions all;
    all.openRadios = 1;
    all.graphShown = true;
    all.clipboardStation = true;
    all.page = 2;
    all.pageCount = 3;
    ASSERT_EQ(std::size(kOffers), std::size_t(kScanCommandCount));
    for (const OfferRow& row : kOffers)
        for (int state = 0; state <= 4; ++state)
            EXPECT_EQ(ScanCommandOffered(row.tag, state, all), row.states[state] == 'x')
                << ScanCommandCaption(row.tag).toStdString() << " in state " << state;
    // Tags 0 and 22 lie outside the command range and state 5 lies past the five known states;
    // none of them is offered.
    EXPECT_FALSE(ScanCommandOffered(0, usProfile, all));
    EXPECT_FALSE(ScanCommandOffered(22, usProfile, all));
    EXPECT_FALSE(ScanCommandOffered(scStart, 5, all));
}

TEST(ScanWindowCommands, FurtherConditionsHoldCommandsBack)
{
    struct Case {
        const char* what;
        int tag;
        int state;
        TScanConditions conditions;
        bool offered;
    };
    // Brace order, as the cases below use it: open radios, graph shown, station on the clipboard,
    // page, page count. The first field is a count, so "radio 2 only" is written as one open
    // radio.
    const TScanConditions radio{1, false, false, 1, 1};
    const Case cases[] = {
        {"Start without a radio", scStart, usProfile, {0, false, false, 1, 1}, false},
        {"Start with radio 2 only", scStart, usScanList, radio, true},
        {"Add From Radio without a radio", scAddFromRadio, usScanList, {0, false, false, 1, 1}, false},
        {"Close Graph on the list page", scCloseGraph, usProfile, radio, false},
        {"Close Graph on the graph page", scCloseGraph, usProfile, {1, true, false, 1, 1}, true},
        {"Paste without a station on the clipboard", scPaste, usScanList, radio, false},
        {"Paste with one", scPaste, usScanList, {1, false, true, 1, 1}, true},
        {"Prior Page on page 1", scPriorPage, usPaused, {1, true, false, 1, 3}, false},
        {"Prior Page on page 2", scPriorPage, usPaused, {1, true, false, 2, 3}, true},
        {"Next Page on the last page", scNextPage, usPaused, {1, true, false, 3, 3}, false},
        {"Next Page before it", scNextPage, usPaused, {1, true, false, 2, 3}, true},
    };
    // Each case breaks exactly one condition that the first test had met, so a failure points at
    // that condition.
    for (const Case& c : cases)
        EXPECT_EQ(ScanCommandOffered(c.tag, c.state, c.conditions), c.offered) << c.what;
}

TEST(ScanWindowCommands, IdleStateFollowsTheKind)
{
    // The idle state depends only on the container's kind: an empty container gives usNothing.
    EXPECT_EQ(IdleUiState(TK4ScanContainer::skNone), usNothing);
    EXPECT_EQ(IdleUiState(TK4ScanContainer::skProfile), usProfile);
    EXPECT_EQ(IdleUiState(TK4ScanContainer::skScanList), usScanList);
}

TEST(ScanWindowRadios, BackgroundScanTakesRadio2OnlyWithBothOpen)
{
    struct Case {
        bool one, two, background;
        TScanRadioChoice choice;
    };
    // Background scan changes the choice only when both radios are open; with one radio the second
    // field stays 0, and with background scan off both open radios still give {1, 0}.
    const Case cases[] = {
        {false, false, true, {0, 0}}, {true, false, true, {1, 0}}, {false, true, true, {2, 0}},
        {true, true, false, {1, 0}},  {true, true, true, {1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseScanRadios(c.one, c.two, c.background), c.choice) << c.one << c.two << c.background;
}

TEST(ScanWindowGraph, PagesHoldEveryBarAndNoEmptyOne)
{
    struct Case {
        int channels, perPage, pages;
    };
    // 21 channels fit one page of 25; 50 make exactly two pages of 25, not three; 9 take two of 8.
    const Case cases[] = {{0, 25, 1}, {1, 25, 1}, {21, 25, 1}, {25, 25, 1}, {26, 25, 2},
                          {50, 25, 2}, {601, 25, 25}, {8, 8, 1}, {9, 8, 2}};
    // PageCount rounds up and never goes below one: 0 channels give 1 page, 26/25 gives 2, and
    // 601/25 = 24.04 gives 25.
    for (const Case& c : cases)
        EXPECT_EQ(PageCount(c.channels, c.perPage), c.pages) << c.channels << "/" << c.perPage;
    // PageOfChannel takes a zero-based channel: index / perPage + 1, so channel 24 is on page 1
    // and channel 25 on page 2.
    EXPECT_EQ(PageOfChannel(0, 25), 1);
    EXPECT_EQ(PageOfChannel(24, 25), 1);
    EXPECT_EQ(PageOfChannel(25, 25), 2);
    EXPECT_EQ(BarsPerPage(TK4ScanContainer::skProfile), 25);
    EXPECT_EQ(BarsPerPage(TK4ScanContainer::skScanList), 8);
}

TEST(ScanWindowTexts, ListGraphAndQuestionTexts)
{
    // A profile line is the kHz with a thousands separator and two decimals, without the name;
    // 153000 Hz gives "153.00" with no padding.
    EXPECT_EQ(ChannelLine(TK4ScanContainer::skProfile, 9505000, "*"), "9,505.00");
    EXPECT_EQ(ChannelLine(TK4ScanContainer::skProfile, 153000, "*"), "153.00");
    // A scan-list line pads the frequency to nine characters, so " 9,505.00" lines up with
    // "15,770.50", and then adds the name.
    EXPECT_EQ(ChannelLine(TK4ScanContainer::skScanList, 9505000, "Radio Nord"), " 9,505.00 Radio Nord");
    EXPECT_EQ(ChannelLine(TK4ScanContainer::skScanList, 15770500, "WRMI"), "15,770.50 WRMI");
    // Bar labels keep one decimal; a scan-list name is cut to its first 10 characters, which is
    // why the long name ends after "Toron".
    EXPECT_EQ(BarLabel(TK4ScanContainer::skProfile, 9505000, "*"), "9,505.0");
    EXPECT_EQ(BarLabel(TK4ScanContainer::skScanList, 6070000, "CFRX Toronto Canada"), "6,070.0 CFRX Toron");
    EXPECT_EQ(DeleteQuestion(6070000, "CFRX"), "Confirm Delete 6,070.00 CFRX");
    EXPECT_EQ(ScanCaption(TK4ScanContainer::skProfile, "49m"), "Profile 49m");
    EXPECT_EQ(ScanCaption(TK4ScanContainer::skScanList, "Pirates"), "Scanlist Pirates");
    // With no kind loaded the name is ignored and the caption is plain "Scan".
    EXPECT_EQ(ScanCaption(TK4ScanContainer::skNone, ""), "Scan");
}

TEST(ScanWindowTexts, FrequencyTextsInKilohertz)
{
    struct Case {
        const char* text;
        QChar decimal;
        std::optional<std::int32_t> hz;
    };
    // Spaces around the text are trimmed; 6070.0005 kHz is 6070000.5 Hz and gives 6070001; the
    // decimal mark is the one passed in; negatives are refused; 3000000 kHz is 3e9 Hz, which is
    // above the int32 maximum of 2147483647, so it is refused; exponent form is accepted.
    const Case cases[] = {
        {"9505", u'.', 9505000},     {"9505.5", u'.', 9505500},   {" 6070.0005 ", u'.', 6070001},
        {"6070,25", u',', 6070250},  {"0", u'.', 0},              {"", u'.', std::nullopt},
        {"abc", u'.', std::nullopt}, {"-5", u'.', std::nullopt}, {"3000000", u'.', std::nullopt},
        {"9.5e3", u'.', 9500000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KhzTextToHz(c.text, c.decimal), c.hz) << c.text;
    // HzToKhzText always prints two decimals, while StartKhzText drops them for a whole kHz (9500)
    // and keeps them otherwise (9500.50).
    EXPECT_EQ(HzToKhzText(9505500), "9505.50");
    EXPECT_EQ(StartKhzText(9500000), "9500");
    EXPECT_EQ(StartKhzText(9500500), "9500.50");
}

TEST(ScanWindowDialogValues, EndingStepsModesTimesAndThresholds)
{
    // 9500 + 20 × 5 = 9600 kHz, and 531 + 600 × 9 = 5931 kHz, the largest count on a 9 kHz step.
    EXPECT_EQ(EndingAtText(9500000, 5000, 20), "Ending at 9,600.00 kHz");
    EXPECT_EQ(EndingAtText(531000, 9000, 600), "Ending at 5,931.00 kHz");
    // A 9 kHz step is item 5; 7000, which is not in the list, falls on the same item as 5000.
    EXPECT_EQ(StepItemOf(9000), 5);
    EXPECT_EQ(StepItemOf(7000), StepItemOf(5000));
    EXPECT_TRUE(RadarOffered(9000));
    EXPECT_FALSE(RadarOffered(10000));
    EXPECT_EQ(ScanModeNames().size(), 12);
    EXPECT_EQ(ScanModeNames().at(ModeItemOf(kivo::drivers::gmUSB)), "USB");
    // Mode 0 maps to item 0.
    EXPECT_EQ(ModeItemOf(0), 0);

    const QStringList dwell = TimeItems(tlDwell);
    ASSERT_EQ(dwell.size(), kTimeItems);
    EXPECT_EQ(dwell.at(0), "Until Signal Drops");
    EXPECT_EQ(TimeItems(tlGaze).at(0), "Check Immediately");
    EXPECT_EQ(TimeItems(tlDead).at(0), "Don't Wait");
    EXPECT_EQ(dwell.at(1), "1 second");
    EXPECT_EQ(dwell.at(9), "9 seconds");
    // The item reading "11 seconds" stands for 10 s.
    EXPECT_EQ(dwell.indexOf("11 seconds"), 10);
    EXPECT_EQ(dwell.at(19), "20 seconds");
    // A time of 25 s is past the list and lands on the last item, 19.
    EXPECT_EQ(TimeItemOf(25), 19);

    struct Threshold {
        int stored, item;
    };
    // The bands are up to 20 for Low, 21..50 for Medium and 51 and up for High. ThresholdOfItem
    // gives each band's top value, so a stored value that goes through the dialog comes back as
    // 20, 50 or 80.
    for (const Threshold& t : {Threshold{0, 0}, Threshold{20, 0}, Threshold{21, 1}, Threshold{50, 1}, Threshold{51, 2},
                               Threshold{80, 2}})
        EXPECT_EQ(ThresholdItemOf(t.stored), t.item) << t.stored;
    EXPECT_EQ(ThresholdOfItem(0), 20);
    EXPECT_EQ(ThresholdOfItem(1), 50);
    EXPECT_EQ(ThresholdOfItem(2), 80);
}

TEST(ScanWindowDrops, ADroppedRowBecomesAChannelNamedAfterItsStation)
{
    kivo::TDragDropRecordObject row;
    // Only the row's frequency, its mode and a field named Station end up in the channel; the
    // language field is ignored.
    row.fixed().Frequency = 6070000;
    row.fixed().Mode = kivo::drivers::gmUSB;
    row.AddField("LANGUAGE", 1, 0, 0, "English");
    row.AddField("Station", 1, 0, 0, "CFRX");
    EXPECT_EQ(ChannelOfDroppedRow(row.SaveToStream()), (TDroppedChannel{6070000, kivo::drivers::gmUSB, "CFRX"}));

    kivo::TDragDropRecordObject nameless;
    nameless.fixed().Frequency = 0;
    // A row with frequency 0 and no fields is still a channel, with mode 0 and an empty name.
    EXPECT_EQ(ChannelOfDroppedRow(nameless.SaveToStream()), (TDroppedChannel{0, 0, ""}));

    kivo::TDragDropRecordObject unknown;
    unknown.fixed().Frequency = -999;
    // A frequency of -999 yields no channel, and neither does a stream cut to its first 7 bytes.
    EXPECT_EQ(ChannelOfDroppedRow(unknown.SaveToStream()), std::nullopt);
    EXPECT_EQ(ChannelOfDroppedRow(row.SaveToStream().left(7)), std::nullopt);
}
