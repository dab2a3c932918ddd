#include "drivers/common/receiver_name.h"

#include "platform/app/file_name_rules.h"

namespace kivo::drivers {

QString ReceiverNameProblem(const QString& name, const QStringList& others)
{
    // The longest of the driver's file suffixes (".ctr", ".usr") the name is the stem of.
    const FileNameFault fault = FileNameFaultOf(name, u".ctr");
    if (fault == FileNameFault::ControlCharacter)
        return QStringLiteral("The receiver name holds a control character.");
    if (name.trimmed().isEmpty())
        return QStringLiteral("The receiver name is empty.");
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    if (name.size() > ReceiverNameCapacity || fault == FileNameFault::TooLong)
        return QStringLiteral("The receiver name %1 is longer than %2 characters.").arg(quoted).arg(ReceiverNameCapacity);
    if (fault == FileNameFault::Separator)
        return QStringLiteral("The receiver name %1 holds \"/\" or \"\\\": a name cannot hold a folder.").arg(quoted);
    if (name.contains(QLatin1String("..")))
        return QStringLiteral("The receiver name %1 holds \"..\": a name cannot point at another folder.").arg(quoted);
    if (fault == FileNameFault::DotName)
        return QStringLiteral("The receiver name %1 names a folder, not a receiver.").arg(quoted);
    if (name.contains(QLatin1Char('*')))
        return QStringLiteral("The receiver name %1 holds \"*\", which marks \"*None\" and the remote connections.").arg(quoted);
    for (const QString& other : others)
        if (other.compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("A receiver named %1 is installed already.").arg(quoted);
    return {};
}

} // namespace kivo::drivers
