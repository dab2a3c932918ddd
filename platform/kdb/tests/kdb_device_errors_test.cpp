// A device that lets no file grow (a file-size limit with SIGXFSZ ignored, as a full disk
// answers a write): the table layer reports it as what it is, never as a damaged table, and the
// table is whole once there is room again.

#include "platform/kdb/tests/kdb_test_tables.h"

#include <cerrno>
#include <csignal>
#include <QList>

#include <functional>
#include <optional>
#include <sys/resource.h>

#include <gtest/gtest.h>

using namespace kivo::kdb;
using kivo::kdb::test::TableFolder;

namespace {

// Runs `work` while no file of this process may grow beyond `bytes`; the limit is lifted
// before anything is checked.
std::optional<DatabaseError> failureUnderFileSizeLimit(rlim_t bytes, const std::function<void()>& work)
{
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
    std::optional<DatabaseError> failure;
    try {
        work();
    } catch (const DatabaseError& e) {
        failure = e;
    }
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    return failure;
}

} // namespace

TEST(KdbDeviceErrors, AFullDeviceIsReportedAsSuchNeverAsADamagedTable)
{
    struct Case {
        const char* what;
        bool openBefore; // the table is open (its shared-memory file made) before the limit
        QList<DatabaseError::Kind> kinds; // what the failure may be called
        const char* said;
    };
    // SQLite keeps the system's error number of a failed write to the write-ahead log only at
    // times: without it, the failure is an input/output error of the device.
    const Case cases[] = {
        {"opening, the shared-memory file cannot be made", false, {DatabaseError::Kind::DiskFull},
         "cannot be read: the file may grow no further"},
        {"posting a row", true, {DatabaseError::Kind::DiskFull, DatabaseError::Kind::IoError}, "the "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TableFolder folder;
        const QString file = folder.make({{6000, "A", "", ""}, {7000, "B", "", ""}});
        Table table;
        if (c.openBefore)
            table.open(file);
        const auto failure = failureUnderFileSizeLimit(0, [&] {
            if (!c.openBefore)
                table.open(file);
            TableFolder::add(table, {8000, "C", "", ""});
        });
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(c.kinds.contains(failure->kind())) << failure->message().toStdString();
        EXPECT_TRUE(failure->message().contains(c.said)) << failure->message().toStdString();
        EXPECT_FALSE(failure->message().contains("damaged")) << failure->message().toStdString();
        table.close();

        // With room again, the table is whole and holds what it held.
        Table again;
        again.open(file);
        EXPECT_EQ(again.recordCount(), 2);
        again.last();
        EXPECT_EQ(again.fieldByName("STATION").asString(), "B");
    }
}

TEST(KdbDeviceErrors, TheWordsForADevicesFailureNameItsCause)
{
    struct Case {
        DatabaseError::Kind kind;
        int systemError;
        const char* said;
    };
    const Case cases[] = {
        {DatabaseError::Kind::DiskFull, ENOSPC, "no space left on the device"},
        {DatabaseError::Kind::DiskFull, EDQUOT, "no space left on the device"},
        {DatabaseError::Kind::DiskFull, EFBIG, "the file may grow no further on the device"},
        {DatabaseError::Kind::IoError, EIO, "the device reported an error (Input/output error)"},
        {DatabaseError::Kind::IoError, 0, "the device reported an error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceErrorText(c.kind, c.systemError), c.said) << c.systemError;
}
