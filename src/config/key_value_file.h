// The line-oriented key-value text format of the settings and property
// files: one document in memory at a time, rewritten on close if changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel {

// Opens an existing file (read-write, else read-only) and reads it into a
// new document, closing the open one first. On failure the document is
// empty and the path is kept, so that a write creates the file on close.
bool OpenKeyValueFile(const std::string& path);
// Creates the file empty at once and starts an empty document. `mode` is the
// access mode of a newly created file.
bool CreateKeyValueFile(const std::string& path, int mode = 0644);
// Makes the named group current; "" is the top section.
bool SelectGroup(const std::string& name);
std::string ReadValue(const std::string& key, const std::string& default_text);
void WriteValue(const std::string& key, const std::string& value);
// Writes the document back if it changed, then closes it.
void CloseKeyValueFile();

// Names match byte by byte with only the letters A to Z folded to a to z.
bool SameFolded(std::string_view a, std::string_view b);

std::string FormatInteger(std::int32_t value);
std::int32_t ParseInteger(const std::string& text);

}  // namespace quarnel
