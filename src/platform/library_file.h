// Libraries in a folder of plug-ins. Loading a library runs its code, so a
// library is looked at by reading its file, and loaded only to be called
// and only when it and its folder are as safe as the user's own files.
#pragma once

#include <string>

namespace quarnel::platform {

// Why a library of the folder is not loaded.
enum class LibraryRefusal {
    None,
    NotFound,          // no regular file of that name in the folder, or no folder
    OutsideFolder,     // the name holds a "/" or leads out of the folder
    FolderOtherOwner,  // the folder belongs to another user
    FolderWritable,    // others can write the folder
    FileOtherOwner,
    FileWritable,
};

// Whether `name` in `folder` is a shared object of this machine whose
// dynamic symbol table exports the function `symbol`. Reads the file and
// runs none of it.
bool LibraryExports(const std::string& folder, const std::string& name, const std::string& symbol);

// Loads the library `name` of `folder` when the folder and the file belong
// to the user or to root and no one else can write them; `refusal` says why
// not. Also nullptr, with no refusal, when the loader fails.
void* LoadFolderLibrary(const std::string& folder, const std::string& name,
                        LibraryRefusal& refusal);

}  // namespace quarnel::platform
