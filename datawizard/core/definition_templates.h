#pragma once

// Definition templates (".k01"): a database structure saved under a name the user gives, to
// start another database from. A template is one definition record of 17080 bytes, in the
// layout of the definition file (database/definition/db_definition.h), compacted: the fields
// in use first, zero-filled entries after them.
//
// Templates live in the user's own data folder of the suite (kivo::userFolder(), normally
// ~/.local/share/Halvex/Kivo4/), as <name>.k01. A name keeps the suite's rules for file names
// (platform/app/file_name_rules.h) and holds no "..": one that holds a path separator ("/" or
// "\"), "..", or a control character, or is empty or blank, or too long for a file name, is
// refused, so a template is never written outside that folder.

#include "database/definition/db_definition.h"
#include "platform/rtl/kivo_exceptions.h"

#include <QString>

namespace kivo::dsi {

using database::TDBDefinition;

inline const QString kTemplateExt = QStringLiteral(".k01");

// The folder templates are saved in and first looked for in (ends with '/').
QString TemplateFolder();

// Why `name` cannot name a template, or an empty text when it can.
QString TemplateNameProblem(const QString& name);

// The name offered when a template is saved: the table's file name without its extension.
QString DefaultTemplateName(const QString& tablePath);

// `folder` (default: TemplateFolder()) + `name` + ".k01". Raises kivo::OperationError with
// TemplateNameProblem's text for a name that cannot be used.
QString TemplatePath(const QString& name, const QString& folder = {});

// Writes `definition` (already compacted by the creation) as the template `name` in `folder`
// (default: TemplateFolder(), created when missing), replacing a template of that name; gives
// the file's path. Raises kivo::OperationError for a refused name and kivo::InOutError when
// the file cannot be written.
QString SaveTemplate(const TDBDefinition& definition, const QString& name, const QString& folder = {});

// Reads the template file at `path` into `definition`: false, with `definition` left empty (no
// field entries, every role slot -1), when the file does not exist. Otherwise the record is
// read and checked, and every entry that describes no field becomes a blank entry "Custom1",
// "Custom2" ... (numbered in entry order); true. Raises kivo::InOutError for a file that
// exists but cannot be read or is shorter than one record.
bool LoadTemplate(const QString& path, TDBDefinition& definition);

} // namespace kivo::dsi
