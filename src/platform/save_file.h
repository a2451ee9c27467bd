// Files the user saves under a name of their choosing, such as an export.
#pragma once

#include <string>

namespace quarnel::platform {

// Puts a new regular file with `contents` at `path`, replacing whatever has
// that name whole: a symbolic link there is replaced itself, the file it
// points to stays as it is. The new file is written and flushed beside the
// name and renamed over it, so the name holds the old file or the new one,
// never a torn one. A regular file keeps its mode and is replaced only when
// it could be written; a new file gets 0666 less the umask. Where the folder
// takes no new file, a regular file is rewritten in place. False, with the
// name as it was, when anything fails or a folder, device or pipe has it.
bool SaveFileAt(const std::string& path, const std::string& contents);

}  // namespace quarnel::platform
