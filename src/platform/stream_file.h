// Files streamed through the caller's buffer, opened without following a
// link (the result file), and the process id that names such a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarnel::platform {

struct StreamFile {
    int fd = -1;
};

// Creates the file or cuts an existing one to zero length, for writing; a
// new file is readable by its owner only. False when the path is a link or
// anything else but a regular file, or the file cannot be made.
bool CreateStreamFile(const std::string& path, StreamFile& file);
// Opens the file for reading; an absent file is created empty first. False,
// without waiting, for a link or anything else but a regular file.
bool OpenStreamFile(const std::string& path, StreamFile& file);
// Writes all bytes at the current position; false on any failure.
bool WriteStreamFile(StreamFile& file, const char* data, std::size_t size);
// Writes all bytes at `offset` without moving the current position.
bool WriteStreamFileAt(StreamFile& file, std::int64_t offset, const char* data, std::size_t size);
// Cuts the file to zero length and writes on from its start.
bool EmptyStreamFile(StreamFile& file);
// Reads up to `size` bytes; 0 at the end of the file, -1 on a failure.
std::int64_t ReadStreamFile(StreamFile& file, char* data, std::size_t size);
// Size in bytes, -1 when it cannot be told.
std::int64_t StreamFileSize(const StreamFile& file);
void CloseStreamFile(StreamFile& file);

int ProcessId();

}  // namespace quarnel::platform
