// The line-oriented key-value text format of the settings and property
// files: one document in memory at a time, rewritten on close if changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os.h"

namespace quarnel {

// How a document matches group names: the settings file folds the letters A
// to Z; the property store names its groups by record keys, which are data
// and match byte for byte. Keys inside a group fold in either case.
enum class GroupMatch { Folded, Exact };

// Opens an existing file (read-write, else read-only) and reads it into a
// new document, closing the open one first. On failure the document is
// empty and the path is kept, so that a write creates the file on close.
bool OpenKeyValueFile(const std::string& path, GroupMatch match = GroupMatch::Folded);
// Whether the open document's file may be trusted with a choice of code to
// run: the user's own or root's, and writable by no one else.
platform::FileTrust KeyValueFileTrust();
// Starts an empty document that replaces the file whole on close; the file
// stays as it is until then. `mode` is the access mode of a new file. Fails
// when the file exists but cannot be opened for writing.
bool CreateKeyValueFile(const std::string& path, int mode = 0644,
                        GroupMatch match = GroupMatch::Folded);
// Makes the named group current; "" is the top section.
bool SelectGroup(const std::string& name);
// Values are the file's bytes, in plain and in UTF-8 mode alike.
std::string ReadValue(const std::string& key, const std::string& default_text);
void WriteValue(const std::string& key, const std::string& value);
// Removes every entry of the key from the current group.
void RemoveValue(const std::string& key);
// A value that is bytes, not text: in UTF-8 mode each byte is stored as the
// character of the same number. A stored value that is not such a form
// reads as empty.
std::string ReadByteValue(const std::string& key, const std::string& default_bytes);
void WriteByteValue(const std::string& key, const std::string& bytes);
// The document holds a secret: its rewrite takes away the file's access
// for group and others.
void KeepKeyValueFilePrivate();
// Writes the document back if it changed (a created one always), then
// closes it. False when a changed document could not be written.
bool CloseKeyValueFile();

// Names match byte by byte with only the letters A to Z folded to a to z.
bool SameFolded(std::string_view a, std::string_view b);

std::string FormatInteger(std::int32_t value);
std::int32_t ParseInteger(const std::string& text);

}  // namespace quarnel
