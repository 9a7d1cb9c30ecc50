// DOS file-name rules on a case-sensitive file system: the list and the
// index are found whatever the case, and by their 8.3 short forms.
#ifndef VELDIX_TEXT_DOS_NAMES_H_
#define VELDIX_TEXT_DOS_NAMES_H_

#include <string>
#include <string_view>

#include "platform/files.h"
#include "text/ascii_case.h"

namespace veldix {

// Base name cut to 8 characters and extension (after the last dot) to 3.
std::string dosShortForm(std::string_view name);

// The path to open for the list named `name`: the name itself if it exists,
// else the first entry (in byte order) of its directory that matches its
// last component or that component's short form, ignoring case. Empty when
// nothing matches.
std::string findListFile(FileSystem& files, const std::string& name);

// The path of an existing index in `folder`: the first entry (in byte
// order) named "interrupt.idx" or "interrup.idx" in any case; in a folder
// that cannot be listed, the first of interrupt.idx, INTERRUPT.IDX,
// interrup.idx and INTERRUP.IDX that exists. Empty when there is none.
std::string findExistingIndex(FileSystem& files, const std::string& folder);

// The name to write the index under, in the current directory: an existing
// "interrupt.idx" or "interrup.idx" in any case, else "INTERRUP.IDX". In a
// directory that cannot be listed, the first of interrupt.idx,
// INTERRUPT.IDX, interrup.idx and INTERRUP.IDX that exists.
std::string findIndexName(FileSystem& files);

}  // namespace veldix

#endif  // VELDIX_TEXT_DOS_NAMES_H_
