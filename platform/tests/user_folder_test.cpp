#include "platform/app/user_folder.h"

#include "platform/registry/registry.h"
#include "tests/support/kivo_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>

using kivo::registry::Registry;

namespace {

kivo::registry::RegKey config()
{
    return *Registry::currentUser().openKey(QString::fromLatin1(kivo::kSuiteConfigKey), true);
}

mode_t folderModeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

TEST(UserFolder, IsTheSuitesDataFolderUnlessAnAbsoluteFolderIsStored)
{
    const QString suite = kivo::test::homeFolder() + "/.local/share/Halvex/Kivo4/";
    EXPECT_EQ(kivo::suiteDataFolder(), suite);
    struct Case {
        const char* what;
        std::function<void()> store;
        QString stored;
        QString folder;
    };
    const Case cases[] = {
        {"missing", [] {}, "", suite},
        {"absolute", [] { config().writeString("User Folder", "/data/ann"); }, "/data/ann", "/data/ann/"},
        {"relative", [] { config().writeString("User Folder", "User/"); }, "User/", suite},
        {"empty", [] { config().writeString("User Folder", ""); }, "", suite},
        {"a number", [] { config().writeInteger("User Folder", 3); }, "", suite},
        {"binary", [] { config().writeBinary("User Folder", "/x/"); }, "", suite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.store();
        EXPECT_EQ(kivo::storedUserFolder(), c.stored);
        EXPECT_EQ(kivo::userFolder(), c.folder);
    }
}

TEST(UserFolder, IsStoredAsTextAndAStoreThatCannotKeepItRaises)
{
    kivo::storeUserFolder("/home/ann/.local/share/Halvex/Kivo4/");
    EXPECT_EQ(config().readString("User Folder"), "/home/ann/.local/share/Halvex/Kivo4/");

    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope, "Halvex", "Kivo4").fileName();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_THROW(kivo::storeUserFolder("/lost/"), kivo::registry::RegistryWriteError);
}

TEST(PrivateFolder, EveryFolderItMakesIsTheUsersAloneWhateverTheUmask)
{
    const QString top = kivo::test::homeFolder() + "/shared";
    ASSERT_TRUE(QDir().mkpath(top));
    ASSERT_TRUE(QFile::setPermissions(top, QFile::permissions(top) | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const mode_t before = folderModeOf(top);
    for (mode_t umask : {mode_t(0), mode_t(0277)}) {
        SCOPED_TRACE(umask);
        const QString deep = top + QStringLiteral("/u%1/a/b").arg(umask);
        const mode_t old = ::umask(umask);
        const bool made = kivo::makePrivateFolder(deep);
        ::umask(old);
        EXPECT_TRUE(made);
        for (const QString& f : {top + QStringLiteral("/u%1").arg(umask), deep + "/..", deep})
            EXPECT_EQ(folderModeOf(f), 0700u) << f.toStdString();
    }
    EXPECT_EQ(folderModeOf(top), before) << "a folder that existed is left as it was";
    EXPECT_TRUE(kivo::makePrivateFolder(top));
}

TEST(PrivateFolder, AFileInTheWayIsAFailure)
{
    const QString file = kivo::test::homeFolder() + "/file";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(kivo::makePrivateFolder(file));
    EXPECT_FALSE(kivo::makePrivateFolder(file + "/below"));
    EXPECT_FALSE(kivo::makePrivateFolder(""));
}
