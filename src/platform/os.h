// Operating-system services: files, the private temporary directory, the
// single-instance lock, the clock, dynamic libraries. Texts are UTF-8 paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::platform {

// ---------------------------------------------------------------- clock

// Monotonic millisecond counter; wraps around like a 32-bit tick count.
std::uint32_t TickCount();
void SleepMs(int ms);

// ---------------------------------------------------------------- memory

// Threads started from now on allocate from the main arena. A thread that
// runs a driver call would otherwise get an arena of its own, and a result
// the driver built there stays as memory of the process beside the main
// arena's after it is freed.
void ShareMainMemoryArena();
// Local wall-clock time counted as if it were UTC, in seconds since 1970.
std::int64_t LocalNow();

// Tests set the clock: once set, TickCount and LocalNow return the set
// values until ResetClock (SleepMs still advances the set tick).
void SetTestTick(std::uint32_t tick);
void AdvanceTestTick(std::uint32_t ms);
void SetTestLocalTime(std::int64_t seconds);
// The tick count goes on with the real clock while the local time stays as
// set: runs fed through a set day still take their real time.
void LetTestTickRun();
void ResetClock();

// ---------------------------------------------------------------- directories and files

// The user's private temporary directory, ending with "/": $XDG_RUNTIME_DIR
// when it is a directory of this user with mode 0700, else quarnel-<uid> in
// $TMPDIR (default /tmp) created with mode 0700. When that name is taken by
// a link, by someone else or by a folder others can write, a folder of a
// name nobody can guess, made there for this process alone. Empty when no
// folder can be made.
std::string PrivateTempDir();
// Removes the folder PrivateTempDir made for this process alone, once it is
// empty; the stable folders stay.
void ReleasePrivateTempDir();
// Removes the files "<prefix><pid><suffix>" in `dir` that processes now
// ended left behind: only regular files of this user, never what a link
// names. Returns how many went.
int RemoveFilesOfEndedProcesses(const std::string& dir, const std::string& prefix,
                                const std::string& suffix);
bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);
// File names (without folder) in `dir` that match the shell pattern.
std::vector<std::string> ListFiles(const std::string& dir, const std::string& pattern);
bool ReadFile(const std::string& path, std::string& contents);
// `name` in the working folder when it is there, else the installed copy
// (<prefix>/share/quarnel/<name>, found from the program's own path) when
// that exists, else `name` unchanged.
std::string FindDataFile(const std::string& name);
// The user's own folder for the program's files, $XDG_DATA_HOME/quarnel
// (default ~/.local/share/quarnel), created with mode 0700 and made the
// working folder. False with a reason when it is missing and cannot be
// made, is a link, belongs to someone else or others can write it.
bool EnterUserDataFolder(std::string& reason);

// The files the program keeps are found by the names given, links on the
// way followed, except where someone else could have planted a link: in a
// folder that others can write (or a sticky one) only a link of this user
// or of the folder's owner is followed, as the kernel's protected links
// have it. A file behind any other link neither opens nor is written.

// The last `max_bytes` bytes of a file (all of a smaller one) and the file's
// size. False when it is missing, no regular file or behind a link that is
// not followed.
bool ReadFileTail(const std::string& path, std::size_t max_bytes, std::string& tail,
                  std::uint64_t& size);
// Appends `bytes` in one go under the file's lock, so that the lines of two
// processes never mix and a file renamed over the name meanwhile gets them
// in its place. A missing file is made with `mode` less the umask. With
// `own_line`, a last line left without its end gets one first, so that
// `bytes` starts a line of its own. `size` is the file's size afterwards.
bool AppendToFile(const std::string& path, std::string_view bytes, int mode, bool own_line,
                  std::uint64_t& size);
// Copies a regular file over an existing one, taking its mode along; false
// on any failure.
bool CopyFile(const std::string& from, const std::string& to);

// A document file held open while a key-value document is in memory. The
// holder has an exclusive advisory lock; a second holder gets it read-only.
struct DocumentFile {
    int fd = -1;  // -1 with `writable` set: a new file, not on disk yet
    bool writable = false;
    std::string path;  // as given
};

enum class OpenResult { ReadWrite, ReadOnly, Failed };
// Opens an existing file and reads all its bytes. ReadOnly when it cannot be
// written or another holder has it; such a file is never written.
OpenResult OpenDocument(const std::string& path, DocumentFile& file, std::string& contents);
// As OpenDocument, but reads only the last `max_bytes` bytes of the file, so
// that a file grown out of all bounds is held without taking all memory;
// `size` is the whole file's.
OpenResult OpenDocumentTail(const std::string& path, DocumentFile& file, std::size_t max_bytes,
                            std::string& tail, std::uint64_t& size);
// Takes a file whose contents a new document will replace, without touching
// it: an existing file is opened for writing and held; a missing one comes
// into being at the first replace. False when an existing file cannot be
// opened for writing or another holder has it.
bool CreateDocument(const std::string& path, DocumentFile& file);
// Replaces the file's contents whole: a new file is written beside the
// target (a link is followed), flushed and renamed over it; a crash leaves
// the old file or the new one and no stray copy. Where the folder takes no
// new file, an existing file is rewritten in place. The old mode is kept;
// `private_only` takes away the access of group and others. A new file gets
// `mode`. Only for a writable file; false when anything fails.
bool ReplaceDocument(DocumentFile& file, const std::string& contents, int mode,
                     bool private_only = false);
void CloseDocument(DocumentFile& file);

// The same document opened without reading it, for a file too large to
// hold: ReadDocumentPart reads it on from its start.
OpenResult OpenDocumentUnread(const std::string& path, DocumentFile& file);
// Up to `size` bytes; 0 at the end, -1 on a failure.
std::int64_t ReadDocumentPart(DocumentFile& file, char* data, std::size_t size);

// A replacement of an existing document written in parts, for contents
// streamed from the old file: the same safe replace as ReplaceDocument.
// Where the folder takes no new file, the parts are gathered and the file
// is rewritten in place at the finish.
struct DocumentReplacement {
    int fd = -1;
    bool named = false;
    bool in_place = false;
    bool failed = false;
    int mode = 0;
    std::string target;
    std::string gathered;  // in place only
};
// Only for a writable document whose file exists; false when no
// replacement can be started.
bool StartDocumentReplacement(DocumentFile& file, DocumentReplacement& replacement);
bool AddToDocumentReplacement(DocumentReplacement& replacement, std::string_view bytes);
// Flushes the new file and gives it the document's name; on any failure the
// old file stays and nothing of the new one is left.
bool FinishDocumentReplacement(DocumentFile& file, DocumentReplacement& replacement);
void AbandonDocumentReplacement(DocumentReplacement& replacement);

// Whether a file or folder may be trusted with what makes the program run
// code, as ssh judges its own files: it belongs to the user or to root and
// no one else can write it.
enum class FileTrust { Own, OtherOwner, WritableByOthers };
// The trust of the file a document was read from (a link's target).
FileTrust DocumentTrust(const DocumentFile& file);

// Takes away the access of group and others; true when none is left.
bool MakeFilePrivate(const std::string& path);

// ---------------------------------------------------------------- single instance

enum class LockResult { Acquired, HeldElsewhere, Failed };
// The folder of the instance lock, ending with "/": $QUARNEL_LOCK_DIR when
// set (tests), else <root>/<uid> when it is a directory of this user, else
// the user's own state folder $XDG_STATE_HOME/quarnel (default
// ~/.local/state/quarnel, made with mode 0700), else the stable private
// temporary directory. So every start of one user finds the same lock
// whatever its temporary folders are, and no one else can take its place.
// Empty when there is none.
std::string InstanceLockDir();
// Takes an exclusive lock on "<name>.lock" in InstanceLockDir(), kept until
// the process ends. In the state folder, which a home shared between
// machines may share too, the name is "<name>@<host>.lock".
LockResult AcquireInstanceLock(const std::string& name);
// Drops the lock again (tests).
void ReleaseInstanceLock();
// The root of the per-user runtime folders, "/run/user"; tests set another.
void SetUserRuntimeRoot(const std::string& root);

// ---------------------------------------------------------------- processes and libraries

// Settles the process's signals before anything runs: a write beyond the
// file-size limit fails like one on a full disk instead of ending the
// program.
void PrepareProcess();

// The first of the programs found on PATH, or empty.
std::string FindProgram(const std::vector<std::string>& names);
// Starts a program detached, without a shell.
bool StartDetached(const std::string& program, const std::vector<std::string>& args);

void* LoadLibrary(const std::string& path);
void* FindSymbol(void* library, const std::string& name);
void FreeLibrary(void* library);

}  // namespace quarnel::platform
