/*
 * Checks template names, builds template paths and writes or reads template files. TemplatePath
 * validates the name through TemplateNameProblem and throws on any problem; SaveTemplate builds on
 * it. LoadTemplate works the other way: it reads the record, decodes it, replaces every unselected
 * entry with a numbered blank entry and recounts the selected fields.
 */
#include "datawizard/core/definition_templates.h"

#include "datawizard/core/dsi_definitions.h"
#include "platform/app/data_files.h"
#include "platform/app/file_name_rules.h"
#include "platform/app/user_folder.h"

#include <QFileInfo>

namespace kivo::dsi {

using namespace kivo::database;

QString TemplateFolder()
{
    return kivo::userFolder();
}

QString TemplateNameProblem(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Enter a name for the template.");
    // Stricter than a file name needs: no ".." anywhere in the name.
    if (name.contains(QStringLiteral("..")))
        return QStringLiteral("A template name cannot hold \"..\": \"%1\"").arg(name);
    // Empty and DotName break out of the switch to the general "cannot be" message below.
    switch (FileNameFaultOf(name, kTemplateExt)) {
    case FileNameFault::None:
        return {};
    case FileNameFault::Separator:
        return QStringLiteral("A template name cannot hold \"/\" or \"\\\": \"%1\"").arg(name);
    case FileNameFault::ControlCharacter:
        return QStringLiteral("A template name cannot hold control characters.");
    case FileNameFault::TooLong:
        return QStringLiteral("A template name is too long: \"%1\"").arg(name);
    case FileNameFault::Empty:
    case FileNameFault::DotName:
        break;
    }
    return QStringLiteral("A template name cannot be \"%1\".").arg(name);
}

QString DefaultTemplateName(const QString& tablePath)
{
    return QFileInfo(tablePath).completeBaseName();
}

QString TemplatePath(const QString& name, const QString& folder)
{
    const QString problem = TemplateNameProblem(name);
    if (!problem.isEmpty())
        throw OperationError(problem);
    // An empty folder means TemplateFolder(). The slash is appended only when missing, so the
    // folder "/tmp/t" and the name "a" give "/tmp/t/a.k01".
    QString base = folder.isEmpty() ? TemplateFolder() : folder;
    if (!base.endsWith(u'/'))
        base += u'/';
    return base + name + kTemplateExt;
}

QString SaveTemplate(const TDBDefinition& definition, const QString& name, const QString& folder)
{
    const QString path = TemplatePath(name, folder);
    const QString dir = QFileInfo(path).absolutePath();
    if (!makePrivateFolder(dir))
        throw InOutError(QStringLiteral("Cannot create the template folder \"%1\"").arg(dir));
    QString error;
    if (!writeDataFile(path, EncodeDefinition(definition), &error))
        throw InOutError(QStringLiteral("Cannot write the template \"%1\": %2").arg(path, error));
    return path;
}

bool LoadTemplate(const QString& path, TDBDefinition& definition)
{
    // The reset comes first, so a missing file, and any exception below, leaves `definition`
    // empty.
    definition = TDBDefinition();
    QByteArray bytes;
    switch (readDataFile(path, TDBDefinition::kSize, bytes)) {
    case DataFileRead::Missing: return false;
    case DataFileRead::NotRegular:
        throw InOutError(QStringLiteral("The template \"%1\" is not a file").arg(path));
    case DataFileRead::Unreadable:
        throw InOutError(QStringLiteral("Cannot read the template \"%1\"").arg(path));
    case DataFileRead::Ok: break;
    }
    // The record is decoded only when the file holds exactly kSize bytes; any other size, or a
    // failed decode, raises the "damaged" error.
    std::optional<TDBDefinition> read = bytes.size() == TDBDefinition::kSize ? DecodeDefinition(bytes) : std::nullopt;
    if (!read)
        throw InOutError(QStringLiteral("The template \"%1\" is damaged: it holds %2 bytes, not %3")
                             .arg(path)
                             .arg(bytes.size())
                             .arg(TDBDefinition::kSize));
    CheckDefinition(*read, bytes);
    // The number counts only replaced entries, so if the first unselected entry is the fifth, it
    // becomes "Custom1".
    int number = 1;
    for (TDBFieldDef& e : read->Fields)
        if (e.Selected != 1)
            e = BlankEntry(QStringLiteral("Custom") + QString::number(number++));
    read->SelectedCount = CountSelectedFields(*read);
    // `definition` takes the record only after every check has passed.
    definition = std::move(*read);
    return true;
}

} // namespace kivo::dsi
