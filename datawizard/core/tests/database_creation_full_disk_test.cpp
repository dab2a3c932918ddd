// Making a database on a device without room (a small tmpfs filled to 0, 4 KB and 8 KB free):
// the creation fails saying why, the database it was to replace is as it was (every file beside
// it byte for byte; its rows as the sqlite3 tool reads them once there is room for its
// shared-memory file), a new database leaves nothing behind, and with room again the same
// creation goes through.

#include "database/definition/db_side_files.h"
#include "datawizard/core/database_creation.h"
#include "datawizard/core/definition_editor.h"
#include "platform/kdb/kdb.h"
#include "tests/support/kivo_test_support.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace kivo::dsi;
using namespace kivo::database;

namespace {

// A 3 MB tmpfs of the test's own.
class SmallDevice {
public:
    SmallDevice()
    {
        if (!dir_.isValid()) {
            reason_ = "no folder to mount on";
            return;
        }
        if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, "size=3m,mode=0755") != 0) {
            reason_ = std::string("mounting a 3 MB tmpfs is refused here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallDevice()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Fills the device until `leftBytes` remain free (a filler file at its top).
    void fillTo(qint64 leftBytes)
    {
        const QByteArray filler = QFile::encodeName(path("filler"));
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray block(4096, 'x');
        qint64 size = 0;
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
            if (n <= 0)
                break;
            size += n;
        }
        ASSERT_EQ(errno, ENOSPC);
        ASSERT_EQ(::ftruncate(fd, size - leftBytes), 0);
        ::close(fd);
        ASSERT_EQ(freeBytes(), leftBytes);
    }
    void makeRoom() { QFile::remove(path("filler")); }
    qint64 freeBytes() const
    {
        struct statvfs device {};
        ::statvfs(QFile::encodeName(dir_.path()).constData(), &device);
        return qint64(device.f_bavail) * qint64(device.f_frsize);
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    std::string reason_;
};

TDBDefinition standardOnDevice()
{
    TDefinitionEditor editor;
    editor.startFromStandard();
    return editor.definition();
}

TDBDefinition logOnDevice()
{
    TDefinitionEditor editor;
    editor.startFromLog();
    return editor.definition();
}

// Every file of `folder` (hidden ones and folders too) with its bytes.
QMap<QString, QByteArray> folderContents(const QString& folder)
{
    QMap<QString, QByteArray> found;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile file(dir.filePath(name));
        found.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<folder>"));
    }
    return found;
}

} // namespace

TEST(CreateDatabaseOnAFullDevice, TheOldDatabaseStaysWholeAndANewOneLeavesNothing)
{
    struct Case {
        const char* what;
        qint64 freeBytes;
        bool overExisting;
    };
    const Case cases[] = {
        {"over a database, no room left", 0, true},
        {"over a database, 4 KB left", 4096, true},
        {"over a database, 8 KB left", 8192, true},
        {"a new database, no room left", 0, false},
        {"a new database, 4 KB left", 4096, false},
        {"a new database, 8 KB left", 8192, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallDevice device;
        if (!device.mounted())
            GTEST_SKIP() << device.reason();
        const QString folder = device.path("db");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + "/Broadcast.db";
        if (c.overExisting) {
            TDBDefinition first = standardOnDevice();
            CreateDatabaseTable(first, path);
            kivo::kdb::Table table;
            table.open(path);
            for (int i = 1; i <= 30; ++i) {
                table.append();
                for (int f = 1; f < table.fieldCount(); ++f) {
                    kivo::kdb::Field field = table.field(f);
                    if (field.type() == kivo::kdb::FieldType::String)
                        field.setString(QString::number(i).left(field.size()));
                    else if (field.type() == kivo::kdb::FieldType::Float)
                        field.setFloat(5000 + i);
                }
                table.post();
            }
            table.close();
            QFile view(SideFileName(path, kViewStateExt));
            ASSERT_TRUE(view.open(QIODevice::WriteOnly));
            view.write(QByteArray(520, '\1'));
            view.close();
            QFile columns(SideFileName(path, kColumnsExt));
            ASSERT_TRUE(columns.open(QIODevice::WriteOnly));
            columns.write("the grid's columns");
            columns.close();
        }
        const QMap<QString, QByteArray> before = folderContents(folder);
        device.fillTo(c.freeBytes);

        TDBDefinition replacement = logOnDevice();
        try {
            CreateDatabaseTable(replacement, path);
            ADD_FAILURE() << "created on a full device";
        } catch (const kivo::Error& e) {
            const QString said = e.message();
            EXPECT_TRUE(said.contains("no space left", Qt::CaseInsensitive) || said.contains("No space left"))
                << said.toStdString();
        }
        EXPECT_EQ(folderContents(folder), before);
        // Reading a table in write-ahead mode needs room for its shared-memory file.
        device.makeRoom();
        if (c.overExisting) {
            EXPECT_EQ(kivo::test::sqliteTool(path, "SELECT count(*) FROM data", kivo::test::SqliteOpen::ReadOnly), "30");
            kivo::kdb::Table kept;
            ASSERT_NO_THROW(kept.open(path, kivo::kdb::OpenMode::ReadOnly));
            EXPECT_EQ(kept.recordCount(), 30);
        } else {
            EXPECT_TRUE(before.isEmpty());
            EXPECT_FALSE(DatabaseExists(path)); // the wizard does not ask to erase anything
        }

        // With room again the same creation goes through.
        ASSERT_NO_THROW(CreateDatabaseTable(replacement, path));
        EXPECT_EQ(kivo::test::sqliteTool(path, "SELECT count(*) FROM pragma_table_info('data')", kivo::test::SqliteOpen::ReadOnly), "21");
        EXPECT_EQ(kivo::test::sqliteTool(path, "SELECT count(*) FROM data", kivo::test::SqliteOpen::ReadOnly), "0");
        const QStringList files = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_FALSE(files.contains(QFileInfo(SideFileName(path, kViewStateExt)).fileName())) << files.join(' ').toStdString();
        EXPECT_FALSE(files.contains(QFileInfo(SideFileName(path, kColumnsExt)).fileName())) << files.join(' ').toStdString();
        for (const QString& f : files)
            EXPECT_TRUE(!f.startsWith('.') || f == ".Broadcast.db-lock") << f.toStdString() << " left behind";
    }
}

TEST(PutDatabaseInPlace, AMoveThatFailsPutsEveryFileBack)
{
    struct Case {
        const char* what;
        bool tableBuilt;
        bool definitionBuilt;
    };
    const Case cases[] = {
        {"the new table is missing", false, true},
        {"the new definition is missing", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("Broadcast.db");
        TDBDefinition first = standardOnDevice();
        CreateDatabaseTable(first, path);
        for (const QString& ext : {kViewStateExt, kColumnsExt}) {
            QFile side(SideFileName(path, ext));
            ASSERT_TRUE(side.open(QIODevice::WriteOnly));
            side.write("the old view");
        }
        const QMap<QString, QByteArray> before = folderContents(dir.path());

        const QString work = MakeReplacementFolder(path);
        const QString built = QDir(work).filePath("Broadcast.db");
        if (c.tableBuilt)
            kivo::kdb::Table::create(built, SchemaOf(logOnDevice()));
        TDBDefinition replacement = logOnDevice();
        if (c.definitionBuilt)
            WriteDefinitionFile(replacement, built);
        const QMap<QString, QByteArray> workBefore = folderContents(work);
        try {
            PutDatabaseInPlace(built, DefinitionFileOf(built), path);
            ADD_FAILURE() << "put in place";
        } catch (const kivo::InOutError& e) {
            EXPECT_TRUE(e.message().contains("No such file or directory")) << e.message().toStdString();
        }
        QMap<QString, QByteArray> after = folderContents(dir.path());
        after.remove(QFileInfo(work).fileName());
        EXPECT_EQ(after, before);
        QMap<QString, QByteArray> workAfter = folderContents(work);
        workAfter.remove("replaced"); // the empty folder the old files stood in meanwhile
        EXPECT_EQ(workAfter, workBefore);
        EXPECT_TRUE(QDir(work).removeRecursively());
        EXPECT_EQ(kivo::test::sqliteTool(path, "SELECT count(*) FROM pragma_table_info('data')", kivo::test::SqliteOpen::ReadOnly), "12");
    }
}
