#include "updater/install/component_reports.h"

#include "drivers/common/cat_common.h"
#include "platform/bus/bus_names.h"
#include "platform/com/class_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kivo::update {

namespace {

// The suite's local servers in the order of the report, with the line for one the bus cannot
// start. The radio server is reached over the network, never started by the bus: it has no
// activation file and always gets its line.
struct ComponentEntry {
    const char* service;
    const char* notRegistered;
};
constexpr ComponentEntry kComponents[] = {
    {bus::kDataWizardService, "kivo4dsi.exe Class Not in Registry"},
    {bus::kUpdaterService, "kivo4update.exe Class Not in Registry"},
    {bus::kNetCompanionService, "kivo4net.exe Class Not in Registry"},
    {nullptr, "kivo4server.exe Class Not in Registry"},
};

constexpr int kMaxDriverClasses = 50;

// The program an activation file starts (the first word of Exec, quotes allowed), when the
// file is of `service`.
QString activationProgram(const QString& file, const QString& service)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    bool inGroup = false;
    QString name;
    QString exec;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[D-BUS Service]");
            continue;
        }
        if (!inGroup)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name"))
            name = value;
        else if (key == QLatin1String("Exec"))
            exec = value;
    }
    if (name != service || exec.isEmpty())
        return {};
    if (exec.startsWith(QLatin1Char('"'))) {
        const int end = exec.indexOf(QLatin1Char('"'), 1);
        return end < 0 ? exec.mid(1) : exec.mid(1, end - 1);
    }
    return exec.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

// The program the bus starts for `service`: the first folder that has an activation file of it
// wins, as with the bus itself.
QString activatedProgram(const QStringList& folders, const QString& service)
{
    for (const QString& folder : folders) {
        QDir dir(folder);
        // The file named after the service first, then any other that names it.
        QStringList files = dir.entryList({QStringLiteral("*.service")}, QDir::Files, QDir::Name);
        files.removeOne(service + QLatin1String(".service"));
        files.prepend(service + QLatin1String(".service"));
        for (const QString& file : files) {
            const QString program = activationProgram(dir.filePath(file), service);
            if (!program.isEmpty())
                return program;
        }
    }
    return {};
}

// The name under which `folder` lists the entry that `name` reaches (same on a file system
// that tells letter case apart; the stored spelling on one that does not).
QString storedName(const QByteArray& folder, const QString& name, const struct stat& target)
{
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return name;
    QString found;
    while (dirent* entry = readdir(dir)) {
        const QString entryName = QFile::decodeName(entry->d_name);
        if (entryName == name) {
            found = name;
            break;
        }
        if (found.isEmpty() && entryName.compare(name, Qt::CaseInsensitive) == 0) {
            struct stat st {};
            if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == target.st_dev
                && st.st_ino == target.st_ino)
                found = entryName;
        }
    }
    closedir(dir);
    return found.isEmpty() ? name : found;
}

} // namespace

QStringList ActivationFileFolders()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QLatin1String("/.local/share");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList folders{dataHome + QLatin1String("/dbus-1/services")};
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << dir + QLatin1String("/dbus-1/services");
    return folders;
}

QStringList ReportProgramComponents(const QStringList& activationFolders)
{
    QStringList lines{QStringLiteral("Registered Program Components"), QStringLiteral("-----------------------------")};
    for (const ComponentEntry& c : kComponents) {
        const QString program = c.service ? activatedProgram(activationFolders, QString::fromLatin1(c.service)) : QString();
        lines << (program.isEmpty() ? QString::fromLatin1(c.notRegistered) : GetRealCasePath(program));
    }
    lines << QString();
    return lines;
}

QStringList ReportDrivers(const com::ClassRegistry& registry)
{
    QStringList lines{QString(), QStringLiteral("Registered Receiver Drivers"), QStringLiteral("---------------------------")};
    const QList<QUuid> classes = registry.classesOfCategories({drivers::CATID_ReceiverSupportModule});
    for (qsizetype i = 0; i < classes.size() && i < kMaxDriverClasses; ++i) {
        const QString file = registry.inprocServerPath(classes.at(i));
        if (!file.isEmpty() && QFileInfo::exists(file))
            lines << GetRealCasePath(file);
        else
            lines << QStringLiteral("File Missing for ") + com::guidToString(classes.at(i));
    }
    if (classes.isEmpty())
        lines << QStringLiteral("! None Found");
    lines << QString();
    return lines;
}

QStringList ReportDrivers()
{
    return ReportDrivers(com::ClassRegistry());
}

QString GetRealCasePath(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString built = QStringLiteral("/");
    bool present = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString part = parts.at(i);
        if (present) {
            struct stat st {};
            if (lstat(QFile::encodeName(built + part).constData(), &st) == 0)
                part = storedName(QFile::encodeName(built), part, st);
            else
                present = false;
        }
        built += part;
        if (i + 1 < parts.size())
            built += QLatin1Char('/');
    }
    return built;
}

} // namespace kivo::update
