/*
 * Tests moving and seeding the user data folder, choosing the audio folder, recording the per-user
 * net-dir mark and working out the DCOM state, each against a fresh test home. The two file
 * helpers write and read whole files, so a test can seed a folder and compare contents byte for
 * byte. Folder rules are checked through QFileInfo and stat, stored state through the getters and
 * the registry layer, and failures by the exception type thrown. The near-full-disk test also
 * checks that a failed write leaves the settings file untouched and leaves nothing beside it.
 */
#include "core/kivo4_folders.h"

#include "core/kivo4_settings.h"
#include "tests/support/kivo_test_support.h"
#include "platform/app/program_folders.h"
#include "platform/app/user_folder.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace kivo;

namespace {

// Makes the parent folders first, so a seed file can sit in a subfolder such as sub/deep.txt. When
// the file cannot be opened, the ASSERT ends only this helper, not the calling test.
void writeFolderFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Gives an empty array for a file that is missing or cannot be opened, so a comparison with the
// expected content fails instead of throwing.
QByteArray readFolderFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(UserFolder, IsTheUsersDataFolderOfTheSuite)
{
    // The folder ends in a slash, so callers add file names to it directly, as target +
    // "notes.txt" does below.
    EXPECT_EQ(suiteDataFolder(), kivo::test::homeFolder() + "/.local/share/Halvex/Kivo4/");
}

// Three files are shipped in the seed, one of them in a subfolder, and the user's own notes.txt is
// already in the target. Relocation must store the target, copy locations.txt, keep the existing
// notes.txt and copy only files at the seed's top level.
TEST(UserFolder, RelocationStoresTheFolderAndSeedsItWithoutOverwriting)
{
    const QString seed = kivo::test::homeFolder() + "/program/User/";
    writeFolderFile(seed + "locations.txt", "shipped");
    writeFolderFile(seed + "notes.txt", "shipped notes");
    writeFolderFile(seed + "sub/deep.txt", "not copied");
    const QString target = suiteDataFolder();
    writeFolderFile(target + "notes.txt", "the user's own notes");

    RelocateUserFolder(seed);

    EXPECT_EQ(GetUserFolder(), target);
    EXPECT_EQ(readFolderFile(target + "locations.txt"), "shipped");
    EXPECT_EQ(readFolderFile(target + "notes.txt"), "the user's own notes");
    EXPECT_FALSE(QFileInfo::exists(target + "sub"));
}

TEST(UserFolder, ANewFolderIsTheUsersAlone)
{
    // A seed folder that does not exist still leads to the target being created and stored.
    RelocateUserFolder(kivo::test::homeFolder() + "/no-such-folder/");
    const QString target = suiteDataFolder();
    ASSERT_TRUE(QFileInfo(target).isDir());
    EXPECT_EQ(GetUserFolder(), target);
    // Masks group read, other read and other write, so any one of these bits left set makes the
    // result nonzero.
    EXPECT_EQ(QFile::permissions(target) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
}

// The suite's folders are the user's alone whatever the umask: every folder the start creates
// (the data folder's parents included) is 0700.
TEST(UserFolder, FoldersAreCreatedPrivateWhateverTheUmask)
{
    // A zero umask clears nothing from the modes the code asks for, so a 0700 result can only come
    // from the code itself. The old mask is put back before the checks run.
    const mode_t old = ::umask(0);
    RelocateUserFolder(kivo::test::homeFolder() + "/no-such-folder/");
    // An empty stored audio folder makes SetDefaultAudioFolder create the default folder under the
    // documents folder, as the audio folder test below shows.
    SetAudioFolder("");
    SetDefaultAudioFolder();
    ::umask(old);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Checks both parents of the data folder along with the data folder, and the documents folder
    // along with the audio folder inside it.
    for (const QString& folder : {data + "/Halvex", data + "/Halvex/Kivo4", documents, documents + "/Kivo_Audio"}) {
        SCOPED_TRACE(folder.toStdString());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // Masking with 07777 keeps the setuid, setgid and sticky bits in the comparison, so each
        // folder must be exactly 0700.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
}

TEST(UserFolder, NothingIsDoneWhenTheFolderIsStoredAndThereIsNothingToSeed)
{
    // With the user folder already stored and a seed folder that does not exist, relocation must
    // neither create nor seed the target.
    SetUserFolder(suiteDataFolder());
    RelocateUserFolder(kivo::test::homeFolder() + "/no-such-folder/");
    EXPECT_FALSE(QFileInfo::exists(suiteDataFolder()));
}

TEST(UserFolder, TheShippedUserFolderSeedsIt)
{
    // The shipped seed must exist first; otherwise the loop below would check no files and pass.
    const QDir shipped(shippedDataFolder() + "User/");
    ASSERT_TRUE(shipped.exists()) << shipped.path().toStdString();
    // Called without an argument, relocation seeds from the shipped User folder.
    RelocateUserFolder();
    for (const QString& f : shipped.entryList(QDir::Files))
        EXPECT_TRUE(QFileInfo::exists(suiteDataFolder() + f)) << f.toStdString();
}

TEST(UserFolder, AFolderThatCannotBeCreatedIsRaised)
{
    // A file where the data folder's parent should be.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // A plain file sits where mkpath must create the first folder, so creation fails, and
    // relocation raises InOutError.
    writeFolderFile(data + "/Halvex", "in the way");
    EXPECT_THROW(RelocateUserFolder(kivo::test::homeFolder() + "/none/"), InOutError);
}

TEST(AudioFolder, DefaultsToKivoAudioInTheDocumentsFolder)
{
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Kivo_Audio";
    // stored is what the audio setting holds before SetDefaultAudioFolder runs, and afterwards is
    // what it must hold after.
    struct Case {
        const char* stored;
        QString afterwards;
    };
    // An empty setting and a drive-letter path are both replaced by the default, which is then
    // created. A POSIX path is kept as it is, and the default folder is not made.
    const Case cases[] = {
        {"", expected},
        {"C:\\Kivo_Audio", expected},
        {"/srv/recordings", "/srv/recordings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Removed before each case, so the isDir check reflects only what this case's call
        // created.
        QDir(expected).removeRecursively();
        SetAudioFolder(c.stored);
        SetDefaultAudioFolder();
        EXPECT_EQ(GetAudioFolder(), c.afterwards);
        EXPECT_EQ(QFileInfo(expected).isDir(), c.afterwards == expected);
    }
}

TEST(ParadoxNetDir, IsRecordedOncePerUser)
{
    // The mark starts unset in a fresh home. A second fix keeps it set and raises nothing.
    EXPECT_FALSE(GetParadoxNetDirChanged());
    FixParadoxNetDir();
    EXPECT_TRUE(GetParadoxNetDirChanged());
    FixParadoxNetDir();
    EXPECT_TRUE(GetParadoxNetDirChanged());
}

// The data wizard's first step on a nearly full disk: the mark cannot be stored, the wizard is
// told so, and the settings every program keeps (receivers, assignments, folders) stay as they
// were, byte for byte.
TEST(ParadoxNetDir, ANearlyFullDiskLeavesTheSettingsAsTheyWere)
{
    // Path of the user-scope INI settings file, whose bytes are compared before and after the
    // failing write.
    const QString store = QSettings(QSettings::IniFormat, QSettings::UserScope, "Halvex", "Kivo4").fileName();
    // Puts the settings file's folder on a small file system of 64 kilobytes so that it can be
    // nearly filled. Where none can be made, the test is skipped.
    test::SmallFileSystem disk(QFileInfo(store).path(), 64);
    if (!disk.ok())
        GTEST_SKIP() << "no small file system here: " << disk.whyNot().toStdString();
    {
        // The 24 receiver keys are written under one batch and stored once at its end.
        registry::WriteBatch batch(registry::Registry::currentUser());
        for (int r = 1; r <= 24; ++r) {
            auto key = registry::Registry::currentUser().openKey(
                registry::KeyPath("Software\\Halvex\\Kivo4\\Receivers").child(QStringLiteral("Receiver %1").arg(r)), true);
            key->writeString("Folder", QStringLiteral("/home/listener/kivo4/receivers/receiver-%1/").arg(r));
            key->writeString("Assignment", QStringLiteral("Memory bank %1, scan list Europe %1, with its notes").arg(r));
        }
        ASSERT_TRUE(batch.store());
    }
    const QByteArray before = readFolderFile(store);
    // The file must be larger than 4096 bytes, so that with only 4 KB left free a full rewrite of
    // it cannot fit.
    ASSERT_GT(before.size(), 4096);
    ASSERT_TRUE(disk.leaveFree(4)) << disk.freeKilobytes() << " KB free";

    try {
        FixParadoxNetDir();
        // Reached only if FixParadoxNetDir returned normally.
        ADD_FAILURE() << "the mark was taken as stored";
    } catch (const registry::RegistryWriteError& e) {
        EXPECT_EQ(e.message(), "Failed to set data for 'Paradox Net Dir Changed'");
    }
    EXPECT_EQ(readFolderFile(store), before);
    EXPECT_FALSE(GetParadoxNetDirChanged());
    // Free space back at exactly 4 KB shows that no partial or temporary file stayed next to the
    // settings file.
    EXPECT_EQ(disk.freeKilobytes(), 4u) << "something was left beside the settings file";
}

TEST(DCOMState, OnWithTheRemoteLayerUnlessSwitchedOffByAnythingButY)
{
    struct Case {
        std::optional<QString> value;
        bool layer;
        bool enabled;
    };
    // Only "Y", in either case, keeps DCOM on, and a missing value counts as on. Without the
    // remote layer it is off whatever the value.
    const Case cases[] = {
        // Nothing on this system sets the machine switch: missing leaves the layer on.
        {std::nullopt, true, true}, {QString(""), true, false}, {QString("N"), true, false},
        {QString("Yes"), true, false}, {QString("Y"), true, true}, {QString("y"), true, true},
        {QString("Y"), false, false}, {std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(missing)").toStdString() + (c.layer ? " with the layer" : " without"));
        EXPECT_EQ(DCOMEnabled(c.value, c.layer), c.enabled);
    }
}

TEST(DCOMState, TheRemoteLayerIsOnUnlessTheMachineSettingsSwitchItOff)
{
    // Machine-scope INI settings are sent into the test home so the local-machine writes below
    // stay there; the last check finds the file those writes made.
    const QString system = kivo::test::homeFolder() + "/etc-xdg";
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, system);
    // The radio server and the remote connection are part of this build.
    ASSERT_TRUE(RemoteRadioLayerBuilt());

    struct Case {
        const char* machineValue; // nullptr: no such value
        bool enabled;
    };
    // " Y " counts as on, so the machine value is trimmed before the comparison. "No" and the
    // empty text count as off.
    const Case cases[] = {
        {nullptr, true}, {"Y", true}, {"y", true}, {" Y ", true}, {"N", false}, {"n", false}, {"", false}, {"No", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machineValue ? c.machineValue : "(missing)");
        auto machine = registry::Registry::localMachine();
        // Opened for writing, so each case can set or delete the switch before the state is read.
        auto key = machine.openKey("SOFTWARE\\Microsoft\\OLE", true);
        if (c.machineValue)
            key->writeString("EnableDCOM", c.machineValue);
        else
            key->deleteValue("EnableDCOM");
        // Storing the opposite first proves that IsDCOMEnabled itself records the state it finds.
        SetDCOMAvailable(!c.enabled);
        EXPECT_EQ(IsDCOMEnabled(), c.enabled);
        EXPECT_EQ(GetDCOMStateText(), c.enabled ? "DCOM Available" : "DCOM NOT Active");
        EXPECT_EQ(GetDCOMAvailable(), c.enabled) << "recorded for the other programs";
    }
    EXPECT_TRUE(QFileInfo::exists(system + "/Halvex/Kivo4.ini"));
}
