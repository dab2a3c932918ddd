#include "platform/app/version_info.h"

#include "platform/app/kivo_version.h"

#include <gtest/gtest.h>

using kivo::VersionItem;

TEST(ProgramVersion, EachProgramReportsItsOwnItems)
{
    kivo::clearProgramVersion();
    EXPECT_FALSE(kivo::hasVersionRecord());
    EXPECT_EQ(kivo::versionInfoItem(VersionItem::ProductName), QString());

    kivo::registerProgramVersion({QStringLiteral("KIVO 4 radio server"), QStringLiteral("kivo4server"),
                                  QStringLiteral("kivo4server")});
    EXPECT_TRUE(kivo::hasVersionRecord());
    EXPECT_EQ(kivo::versionInfoItem(VersionItem::FileDescription), QStringLiteral("KIVO 4 radio server"));
    EXPECT_EQ(kivo::versionInfoItem(VersionItem::InternalName), QStringLiteral("kivo4server"));
    EXPECT_EQ(kivo::versionInfoItem(VersionItem::OriginalFilename), QStringLiteral("kivo4server"));
    EXPECT_EQ(kivo::versionInfoItem(VersionItem::CompanyName), QStringLiteral(KIVO_COMPANY_NAME));
    EXPECT_EQ(kivo::versionInfoItem(VersionItem::FileVersion), QStringLiteral(KIVO_FILE_VERSION));
    EXPECT_EQ(kivo::versionInfoItem(VersionItem::LegalCopyright), QStringLiteral(KIVO_LEGAL_COPYRIGHT));
    EXPECT_EQ(kivo::versionInfoItem(VersionItem::LegalTradeMarks), QStringLiteral(KIVO_LEGAL_TRADEMARKS));
    EXPECT_EQ(kivo::versionInfoItem(VersionItem::ProductName), QStringLiteral(KIVO_PRODUCT_NAME));
    EXPECT_EQ(kivo::versionInfoItem(VersionItem::ProductVersion), QStringLiteral(KIVO_PRODUCT_VERSION));
    EXPECT_EQ(kivo::versionInfoItem(VersionItem::Comments), QStringLiteral(KIVO_COMMENTS));

    // Another program of the suite, another record.
    kivo::registerProgramVersion({QStringLiteral("KIVO 4 updater"), QStringLiteral("kivo4update"), QString()});
    EXPECT_EQ(kivo::versionInfoItem(VersionItem::InternalName), QStringLiteral("kivo4update"));
    EXPECT_EQ(kivo::versionInfoItem(VersionItem::OriginalFilename), QString()); // an empty item stays empty
    kivo::clearProgramVersion();
    EXPECT_EQ(kivo::versionInfoItem(VersionItem::CompanyName), QString());
}
