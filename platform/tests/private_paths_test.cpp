// Under umask 000 every folder the suite makes is 0700 and every file it makes 0600: another
// local user can neither read the settings nor put a start-at-log-in command in the autostart
// folder. Each case lets one creator make its paths in an empty folder; then every path in it
// is listed with its mode. A folder that was there before keeps its mode.

#include "platform/app/autostart_entry.h"
#include "platform/app/data_files.h"
#include "platform/app/file_writer.h"
#include "platform/app/user_folder.h"
#include "platform/registry/registry.h"

#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

mode_t privateModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Sets the umask for the life of the object.
class Umask {
public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

struct Creator {
    const char* name;
    // Makes its paths below `root`, which stands for the user's config folder.
    std::function<void(const QString& root)> create;
};

class UnderUmaskZero : public testing::TestWithParam<Creator> {};

TEST_P(UnderUmaskZero, EveryFolderMadeIs0700AndEveryFile0600)
{
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    // A folder of the user's own with wide rights stays as it is.
    const QString users = top.filePath(QStringLiteral("users"));
    ASSERT_TRUE(QDir().mkpath(users));
    ASSERT_EQ(::chmod(QFile::encodeName(users).constData(), 0755), 0);
    const QString root = users + QStringLiteral("/config");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root));
    {
        Umask open(0);
        GetParam().create(root);
    }
    EXPECT_EQ(privateModeOf(users) & 07777, 0755u);
    ASSERT_TRUE(QFileInfo::exists(root));
    QStringList listed{QStringLiteral("%1 %2").arg(root).arg(privateModeOf(root) & 07777, 0, 8)};
    QStringList wrong;
    if ((privateModeOf(root) & 07777) != 0700)
        wrong << listed.front();
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const mode_t mode = privateModeOf(path);
        const QString line = QStringLiteral("%1 %2").arg(path).arg(mode & 07777, 0, 8);
        listed << line;
        if ((mode & 07777) != (S_ISDIR(mode) ? 0700u : 0600u))
            wrong << line;
    }
    EXPECT_TRUE(wrong.isEmpty()) << qPrintable(wrong.join('\n')) << "\nof\n" << qPrintable(listed.join('\n'));
    EXPECT_GE(listed.size(), 2) << "nothing was made";
}

INSTANTIATE_TEST_SUITE_P(Creators, UnderUmaskZero,
    testing::Values(
        // "~/.config" and "~/.config/autostart" missing: the companion's start at log-in.
        Creator{"autostart_entry",
            [](const QString&) {
                kivo::AutostartEntry(QStringLiteral("kivo4net.desktop"), QStringLiteral("Kivo4 Net"), QString())
                    .enable(QStringLiteral("/usr/bin/kivo4net"));
            }},
        Creator{"private_folder_and_written_file",
            [](const QString& root) {
                ASSERT_TRUE(kivo::makePrivateFolder(root + QStringLiteral("/Kivo4/User")));
                ASSERT_TRUE(kivo::writeFile(root + QStringLiteral("/Kivo4/User/user_timesv.txt"), "time.example.org\r\n"));
            }},
        Creator{"data_file",
            [](const QString& root) {
                ASSERT_TRUE(kivo::makePrivateFolder(root));
                ASSERT_TRUE(kivo::writeDataFile(root + QStringLiteral("/RECORDER.K81"), QByteArray(64, '\0')));
            }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
