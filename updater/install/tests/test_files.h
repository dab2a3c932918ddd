#pragma once

// Files as the installing tests make and read them back.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kivo::update::test {

// Writes `content` to `path`, its folder made when missing.
inline void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    f.write(content);
}

// The bytes of `path`, or "(missing)".
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// The entry itself (a link is not followed).
inline struct stat statOf(const QString& path)
{
    struct stat st {};
    lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

inline unsigned modeOf(const QString& path)
{
    return statOf(path).st_mode & 07777;
}

} // namespace kivo::update::test
