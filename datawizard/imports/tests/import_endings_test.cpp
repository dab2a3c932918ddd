// How the ILGRadio, DA3 and custom imports end when they do not complete: a cancel while the
// rows are copied or in a later step, and a database window holding the target open. Each
// leaves the database that was at the target, its definition and side files as they were,
// writes no row and leaves no working table beside it.

#include "database/definition/db_side_files.h"
#include "datawizard/core/database_creation.h"
#include "datawizard/core/dsi_definitions.h"
#include "datawizard/imports/custom_import.h"
#include "datawizard/imports/da3_import.h"
#include "datawizard/imports/ilgradio_import.h"
#include "datawizard/imports/tests/import_test_tools.h"
#include "datawizard/imports/tests/station_list_fixture.h"
#include "platform/kdb/table_use_lock.h"
#include "platform/records/le_codec.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kivo::dsi;
using namespace kivo::database;
using kivo::dsi::test::fileBytes;
using kivo::kdb::TableUseLock;

namespace {

constexpr int kRows = 700;

// A DA3 file of `count` stations at 6000, 6001 ... kHz (the rest of each record zero): the
// count at the head, 412-byte station records from byte 432, the file's full size.
QByteArray da3Stations(int count)
{
    QByteArray bytes(904464, '\0');
    auto put32 = [&bytes](int at, qint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((quint32(value) >> (8 * i)) & 0xff);
    };
    put32(0, count);
    for (int k = 1; k <= count; ++k)
        put32(20 + k * 412 + 116, (6000 + k) * 1000);
    return bytes;
}

// Asks to cancel once the memo shows `at`, or, with `at` empty, at the bar's first move after
// its range was set.
class TCancelAt : public TSilentImportProgress {
public:
    explicit TCancelAt(QString at) : at_(std::move(at)) {}
    void line(const QString& text) override
    {
        TSilentImportProgress::line(text);
        if (!at_.isEmpty() && text.startsWith(at_))
            cancel = true;
    }
    void range(qint64, qint64) override { ranged_ = true; }
    void position(qint64) override
    {
        if (at_.isEmpty() && ranged_)
            cancel = true;
    }

private:
    QString at_;
    bool ranged_ = false;
};

enum class Import { ILGRadio, DA3, Custom };

const char* nameOf(Import import)
{
    switch (import) {
    case Import::ILGRadio: return "ILGRadio";
    case Import::DA3: return "DA3";
    case Import::Custom: return "custom";
    }
    return "";
}

class ImportEndings : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString target() const { return dir.filePath("List.db"); }

    // The source of `import`, written into the folder.
    QString source(Import import)
    {
        if (import == Import::DA3) {
            const QString path = dir.filePath("STATIONS.DA3");
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(da3Stations(kRows));
            return path;
        }
        // FREQ and STATION make an ILGRadio table; the other fields it lacks stay empty.
        const QString path = dir.filePath("stations.dbf");
        EXPECT_TRUE(fixtures::WriteStationList(path, kRows));
        return path;
    }

    TImportResult run(Import import, const QString& from, TImportProgress& progress)
    {
        const TImportRequest request{from, target()};
        switch (import) {
        case Import::ILGRadio: return ImportILGRadio(request, progress);
        case Import::DA3: return ImportDA3(request, progress);
        case Import::Custom: {
            auto opening = OpenForeignTable(from);
            EXPECT_TRUE(opening.table) << opening.error.toStdString();
            if (!opening.table)
                return {};
            const TSourceDefinition made = DefinitionFromSource(*opening.table);
            opening.table.reset();
            return ImportCustomTable(request, {made.definition, made.sourceFields, {}}, progress);
        }
        }
        return {};
    }

    // Every file in the folder with its bytes.
    QHash<QString, QByteArray> files() const
    {
        QHash<QString, QByteArray> all;
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            all.insert(name, fileBytes(dir.filePath(name)));
        return all;
    }
};

TEST_F(ImportEndings, AnImportThatDoesNotCompleteLeavesTheTargetAsItWas)
{
    enum class Ending { Cancelled, Refused };
    const struct {
        Import import;
        const char* how;
        QString cancelAt;  // the memo line the cancel comes at; empty: while copying
        bool heldOpen;     // a database window has the target open
        Ending ending;
    } cases[] = {
        {Import::ILGRadio, "cancel while copying", {}, false, Ending::Cancelled},
        {Import::ILGRadio, "cancel while renumbering", "Restructuring Database", false, Ending::Cancelled},
        {Import::ILGRadio, "cancel while indexing", "Building Indices", false, Ending::Cancelled},
        {Import::ILGRadio, "target open in a window", {}, true, Ending::Refused},
        {Import::DA3, "cancel while copying", {}, false, Ending::Cancelled},
        {Import::DA3, "cancel while indexing", "Building Indices", false, Ending::Cancelled},
        {Import::DA3, "target open in a window", {}, true, Ending::Refused},
        {Import::Custom, "cancel while copying", {}, false, Ending::Cancelled},
        {Import::Custom, "target open in a window", {}, true, Ending::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.import)) + ": " + c.how);
        const QString from = source(c.import);
        // The database at the target, with its definition.
        TDBDefinition old = StandardDefinition();
        CreateDatabaseTable(old, target());
        const QHash<QString, QByteArray> before = files();
        ASSERT_TRUE(before.contains(QFileInfo(FindSideFile(target(), kDefinitionExt)).fileName()));

        TableUseLock window;
        if (c.heldOpen)
            ASSERT_EQ(window.acquire(target(), TableUseLock::Kind::Use), TableUseLock::Result::Acquired);
        TCancelAt progress(c.heldOpen ? QStringLiteral("never") : c.cancelAt);
        const TImportResult result = run(c.import, from, progress);
        window.release();

        EXPECT_FALSE(result.completed);
        EXPECT_EQ(result.cancelled, c.ending == Ending::Cancelled);
        EXPECT_EQ(result.error.isEmpty(), c.ending == Ending::Cancelled) << result.error.toStdString();
        EXPECT_EQ(result.rowsWritten, 0);
        if (!c.cancelAt.isEmpty())
            EXPECT_TRUE(progress.lines.filter(c.cancelAt).size() == 1) << progress.lines.join('\n').toStdString();
        EXPECT_TRUE(files() == before) << QStringList(files().keys()).join(' ').toStdString();

        for (const QString& name : before.keys())
            QFile::remove(dir.filePath(name));
    }
}

} // namespace
