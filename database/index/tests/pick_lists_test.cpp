// The pick lists: values kept sorted and once only with letter case ignored, the first form
// staying; lists found by field name or display name.

#include "database/index/pick_lists.h"

#include <gtest/gtest.h>

using namespace kivo::database;

TEST(PickLists, ValuesStaySortedAndTheFirstFormOfATextWins)
{
    TPickLists lists;
    ASSERT_EQ(lists.AddList("MODE", "Mode"), 0);
    ASSERT_EQ(lists.AddList("COUNTRY", "Country"), 1);
    for (const char* v : {"usb", "AM", "USB", "lsb", "", "Usb", "am", "DRM", "cw"})
        lists.AddValue("MODE", QString::fromLatin1(v));
    EXPECT_EQ(lists.Values(0), (QStringList{"AM", "cw", "DRM", "lsb", "usb"}));

    for (const char* v : {"germany", "Austria", "GERMANY", "Belgium", "austria", "Germany"})
        lists.AddValue("country", QString::fromLatin1(v)); // the field name's case does not matter
    EXPECT_EQ(lists.Values(1), (QStringList{"Austria", "Belgium", "germany"}));

    // A value for a field without a list goes nowhere; an unknown position neither.
    lists.AddValue("STATION", "BBC");
    lists.AddValue(5, "BBC");
    lists.AddValue(-1, "BBC");
    EXPECT_EQ(lists.Count(), 2);
    EXPECT_EQ(lists.Values(0).size(), 5);
}

TEST(PickLists, TextsWithAccentsSortByTheLocaleAndStayApart)
{
    TPickLists lists;
    lists.AddList("STATION", "Station");
    for (const char* v : {"Radio Exterior de Espa\xc3\xb1" "a", "radio exterior de espana", "Radio Nacional", "RADIO NACIONAL"})
        lists.AddValue(0, QString::fromUtf8(v));
    const QStringList values = lists.Values(0);
    ASSERT_EQ(values.size(), 3) << values.join('|').toStdString();
    EXPECT_TRUE(values.contains("Radio Nacional"));
    EXPECT_TRUE(values.contains(QString::fromUtf8("Radio Exterior de Espa\xc3\xb1" "a")));
    EXPECT_TRUE(values.contains("radio exterior de espana"));
}

TEST(PickLists, ListsAreFoundByFieldOrDisplayNameInTheOrderAdded)
{
    TPickLists lists;
    lists.AddList("STATION", "Name");
    lists.AddList("COUNTRY", "Country");
    lists.AddList("ITU", "Country"); // display names may repeat
    EXPECT_EQ(lists.FieldName(0), "STATION");
    EXPECT_EQ(lists.DisplayName(2), "Country");
    EXPECT_EQ(lists.IndexOfField("country"), 1);
    EXPECT_EQ(lists.IndexOfField("LANGUAGE"), -1);
    EXPECT_EQ(lists.IndexOfDisplayName("name"), 0);
    EXPECT_EQ(lists.IndexOfDisplayName("Country"), 1);
    EXPECT_EQ(lists.IndexOfDisplayName("Remarks"), -1);

    lists.AddValue("COUNTRY", "Chile");
    const TPickLists copy = lists.EmptyCopy();
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.FieldName(1), "COUNTRY");
    EXPECT_EQ(copy.DisplayName(0), "Name");
    EXPECT_TRUE(copy.Values(1).isEmpty());
}
