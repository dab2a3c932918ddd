#pragma once

// Every name that comes from an update list or a CAB and becomes part of a path is a plain
// file name in one folder: the suite's rules for file names (platform/app/file_name_rules.h:
// not empty, no "/" or "\", not "." or "..", no control character, not too long) and no ":"
// (a drive). Its case is kept everywhere.
//
// The rule is stricter than the one for receiver or template names in one way (":") and
// looser in another ("a..b" is a plain name): a list may name any file of the program folder,
// and nothing else.

#include <QString>

namespace kivo::update {

bool IsPlainFileName(const QString& name);

} // namespace kivo::update
