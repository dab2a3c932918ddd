// The map's options: the display flags they give, the menu's changes, and their round trip
// through the main settings file.

#include "propagation/map/map_config.h"
#include "propagation/map/map_options.h"
#include "shell/config/k4_mainconfig.h"

#include <gtest/gtest.h>

using namespace kivo::propagation;
using kivo::shell::TMainConfigRec;

TEST(MapOptions, SurviveTheSettingsFile)
{
    TMapOptions o;
    o.ShowHome = false;
    o.ShowAway = true;
    o.ShowDistance = true;
    o.AuroraNorth = true;
    o.AuroraSouth = false;
    o.PathKind = TPathKind::Both;
    o.Projection = 1;
    TMainConfigRec config;
    kivo::shell::SetConfigDefaults(config);
    config.DistanceUnit = 2;
    config.KIndex = 5;
    StoreMapOptions(config, o);
    TMainConfigRec back;
    ASSERT_TRUE(kivo::shell::decodeMainConfig(kivo::shell::encodeMainConfig(config), back));
    o.DistanceUnit = 2; // read from the settings, never written by the map
    o.KIndex = 5;
    EXPECT_EQ(MapOptionsOf(back), o);

    // Every path kind and both projections.
    for (int kind = 0; kind < 4; ++kind)
        for (std::uint8_t projection : {0, 1}) {
            o.PathKind = static_cast<TPathKind>(kind);
            o.Projection = projection;
            StoreMapOptions(config, o);
            ASSERT_TRUE(kivo::shell::decodeMainConfig(kivo::shell::encodeMainConfig(config), back));
            EXPECT_EQ(MapOptionsOf(back), o);
        }
}

TEST(MapOptions, ValuesTheMenuDoesNotOfferReadAsTheNearestItOffers)
{
    TMainConfigRec config;
    config.MapPathDisplay = 9;
    config.MapProjection = 7;
    config.DistanceUnit = 5;
    const TMapOptions o = MapOptionsOf(config);
    EXPECT_EQ(o.PathKind, TPathKind::Both);
    EXPECT_EQ(o.Projection, 0);
    EXPECT_EQ(o.DistanceUnit, 2);
}

TEST(MapOptions, FlagsFollowTheOptionsAndTheMenu)
{
    TMapOptions o;
    o.ShowHome = true;
    o.AuroraSouth = true;
    EXPECT_EQ(DisplayFlagsOf(o), mfInitial | mfHome | mfSouthOval);
    o.PathKind = TPathKind::Long;
    std::uint8_t flags = DisplayFlagsOf(o);
    EXPECT_EQ(flags, mfInitial | mfHome | mfSouthOval | mfPath);

    ToggleDisplay(o, flags, TDisplayItem::Home);
    ToggleDisplay(o, flags, TDisplayItem::Distance);
    ToggleDisplay(o, flags, TDisplayItem::AuroraNorth);
    EXPECT_FALSE(o.ShowHome);
    EXPECT_TRUE(o.ShowDistance);
    EXPECT_EQ(flags, mfInitial | mfSouthOval | mfPath | mfDistance | mfNorthOval);
    ChoosePath(o, flags, TPathKind::None);
    EXPECT_EQ(o.PathKind, TPathKind::None);
    EXPECT_FALSE(flags & mfPath);
    ChoosePath(o, flags, TPathKind::Short);
    EXPECT_TRUE(flags & mfPath);
}

TEST(MapOptions, TheAzimuthalMapOffersOnlyTheShortPath)
{
    struct Case {
        TPathKind kind;
        bool plate;
        bool azimuthal;
    } cases[] = {
        {TPathKind::None, true, true},
        {TPathKind::Short, true, true},
        {TPathKind::Long, true, false},
        {TPathKind::Both, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathItemEnabled(c.kind, 0), c.plate);
        EXPECT_EQ(PathItemEnabled(c.kind, 1), c.azimuthal);
    }
}

TEST(MapOptions, APlaceOffTheGlobeIsNoPlace)
{
    struct Case {
        float lat, lon;
        bool on;
    } cases[] = {{90, 180, true}, {-90, -180, true}, {90.5f, 0, false}, {0, -181, false}, {999, 999, false}};
    for (const Case& c : cases) {
        TMapPlaceRec p;
        p.Lat = c.lat;
        p.Lon = c.lon;
        EXPECT_EQ(p.onGlobe(), c.on) << c.lat << " " << c.lon;
    }
}
