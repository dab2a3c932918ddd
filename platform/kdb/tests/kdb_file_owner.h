#pragma once

// Tests of files a user may not change. The test acts as the owner of the files: itself, or,
// when the tests run as root (whom no permission stops), "nobody", given the files first.

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kivo::kdb::test {

class ActAsOwner {
public:
    static constexpr uid_t kNobody = 65534;

    // `folder` and the files in it are given to the user the test acts as.
    explicit ActAsOwner(const QString& folder)
    {
        if (::geteuid() != 0)
            return;
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            EXPECT_EQ(::chown(QFile::encodeName(dir.filePath(name)).constData(), kNobody, kNobody), 0);
        EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
        EXPECT_EQ(::seteuid(kNobody), 0);
        dropped_ = true;
    }
    ~ActAsOwner()
    {
        if (dropped_)
            EXPECT_EQ(::seteuid(0), 0);
    }
    ActAsOwner(const ActAsOwner&) = delete;
    ActAsOwner& operator=(const ActAsOwner&) = delete;

private:
    bool dropped_ = false;
};

inline void setMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

} // namespace kivo::kdb::test
