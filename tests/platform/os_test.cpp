/*
 * Checks the Linux platform layer. The private temporary folder and the instance lock's folder
 * both pass over places others could control. The single-instance lock is tested, and so are
 * document files that are held under a lock, read, and replaced through a new file beside them.
 * Plain file helpers, the test clock, starting programs and loading libraries come last. Tests run
 * in a Workspace whose folder `dir` is the current directory, with XDG_RUNTIME_DIR at dir/run, and
 * set environment variables through EnvOverride for a scope. Cases that need root or a second user
 * are skipped or cut short without them.
 */
#include "platform/os.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "support/other_user.h"
#include "support/workspace.h"

namespace quarnel::platform {
namespace {

namespace fs = std::filesystem;
using testing::EnvOverride;
using testing::ReadBytes;
using testing::Shell;
using testing::WriteBytes;

// Only the permission bits: the mask drops the file type and other bits.
fs::perms PermissionsOf(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

// The shell's exit status is 0 only when the user id is 0.
bool RunningAsRoot() {
    return Shell("test \"$(id -u)\" -eq 0") == 0;
}

// Run in the workspace, which is the current directory.
std::string UserId() {
    // The output goes to uid.txt in the current folder, and the trailing newline is stripped
    // below.
    EXPECT_EQ(Shell("id -u > uid.txt"), 0);
    std::string id = ReadBytes("uid.txt");
    while (!id.empty() && id.back() == '\n') {
        id.pop_back();
    }
    return id;
}

using OsTest = testing::Workspace;

// ---------------------------------------------------------------- private temporary directory

// The lock folder as an instance without the tests' own folder finds it:
// the per-user runtime folders live below dir/users.
class InstanceLockDirTest : public OsTest {
protected:
    // QUARNEL_LOCK_DIR is cleared, because that folder would come before all others. The per-user
    // runtime root moves to dir/users, so the user's runtime folder is dir/users/<uid>, which is
    // not created here. With HOME at dir/home and XDG_STATE_HOME unset, the state folder is
    // dir/home/.local/state/quarnel.
    void SetUp() override {
        OsTest::SetUp();
        unsetenv("QUARNEL_LOCK_DIR");
        SetUserRuntimeRoot((dir / "users").string());
        fs::create_directory(dir / "users");
        user_dir = dir / "users" / UserId();
        home.emplace("HOME", (dir / "home").string());
        state_home.emplace("XDG_STATE_HOME", std::nullopt);
        state_dir = dir / "home/.local/state/quarnel";
    }
    // The lock is released and the real runtime root put back, so later tests start from the usual
    // places.
    void TearDown() override {
        ReleaseInstanceLock();
        SetUserRuntimeRoot("/run/user");
        OsTest::TearDown();
    }
    fs::path user_dir;
    fs::path state_dir;  // the user's own state folder, in the test's home
    std::optional<EnvOverride> home;
    std::optional<EnvOverride> state_home;
};

// The folder comes back with a trailing slash, ready for a file name to be appended.
TEST_F(OsTest, PrivateTempDirIsTheRuntimeDirWhenSet) {
    EXPECT_EQ(PrivateTempDir(), (dir / "run").string() + "/");
}

// Without XDG_RUNTIME_DIR, the folder is a "quarnel-" folder under TMPDIR with mode 0700, and a
// second call gives the same path.
TEST_F(OsTest, PrivateTempDirFallsBackToAPrivateDirectory) {
    EnvOverride runtime("XDG_RUNTIME_DIR", std::nullopt);
    EnvOverride tmp("TMPDIR", dir.string());
    const std::string first = PrivateTempDir();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), '/');
    EXPECT_EQ(fs::path(first).parent_path().parent_path(), dir);
    // rfind with position 0 is a prefix test.
    EXPECT_EQ(fs::path(first).parent_path().filename().string().rfind("quarnel-", 0), 0u);
    EXPECT_EQ(PermissionsOf(first), fs::perms::owner_all);
    EXPECT_EQ(PrivateTempDir(), first);
}

// The usual name in a shared /tmp can be taken by anyone first.
TEST_F(InstanceLockDirTest, TakenTempFolderNameGivesWayToAFolderOfOurOwn) {
    // Four things are planted at the usual name dir/quarnel-<uid>: a link to another folder, a
    // plain file, a folder open to everyone, and a private folder owned by another uid. Each must
    // lead to a folder named quarnel-<uid>-... instead.
    EnvOverride runtime("XDG_RUNTIME_DIR", std::nullopt);
    EnvOverride tmp("TMPDIR", dir.string());
    const fs::path usual = dir / ("quarnel-" + UserId());
    fs::create_directory(dir / "elsewhere");
    const std::function<void()> plants[] = {
        [&] { fs::create_directory_symlink(dir / "elsewhere", usual); },
        [&] { WriteBytes(usual, "not a directory"); },
        [&] {
            fs::create_directory(usual);
            fs::permissions(usual, fs::perms::all);
        },
        [&] {
            fs::create_directory(usual);
            fs::permissions(usual, fs::perms::owner_all);
            ASSERT_EQ(Shell("chown 65534 '" + usual.string() + "'"), 0);
        },
    };
    std::string own;
    for (std::size_t i = 0; i < std::size(plants); ++i) {
        // The last plant needs chown, which only root may do.
        if (i == 3 && !RunningAsRoot()) {
            break;
        }
        SCOPED_TRACE(i);
        // Clears what the previous plant left at the usual name.
        fs::remove_all(usual);
        plants[i]();
        const std::string made = PrivateTempDir();
        ASSERT_FALSE(made.empty());
        const fs::path folder = fs::path(made).parent_path();
        EXPECT_EQ(folder.parent_path(), dir);
        EXPECT_EQ(folder.filename().string().rfind("quarnel-" + UserId() + "-", 0), 0u) << made;
        EXPECT_NE(folder, usual);
        EXPECT_FALSE(fs::is_symlink(folder));
        EXPECT_EQ(PermissionsOf(folder), fs::perms::owner_all);
        // One folder for the life of the process.
        EXPECT_EQ(PrivateTempDir(), made);
        // Once made, the folder is kept for the process, so later plants do not move it.
        EXPECT_TRUE(own.empty() || own == made);
        own = made;
    }
    // Nothing was written through the planted link.
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

// XDG_RUNTIME_DIR is used only when it is a folder with exactly mode 0700 and our own. Group or
// others access, a plain file, or another owner all fall back to dir/quarnel-<uid>/.
TEST_F(OsTest, RuntimeDirThatIsNotPrivateIsPassedOver) {
    EnvOverride tmp("TMPDIR", dir.string());
    const std::string fallback = (dir / ("quarnel-" + UserId())).string() + "/";
    struct Case {
        const char* name;
        fs::perms perms;
    };
    const Case cases[] = {
        {"group", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec},
        {"everyone", fs::perms::all},
        {"searchable", fs::perms::owner_all | fs::perms::others_exec},
        {"private", fs::perms::owner_all},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        fs::create_directory(dir / each.name);
        fs::permissions(dir / each.name, each.perms);
        EnvOverride runtime("XDG_RUNTIME_DIR", (dir / each.name).string());
        // Even others_exec alone, with no read or write, makes the folder not private.
        const bool private_dir = each.perms == fs::perms::owner_all;
        EXPECT_EQ(PrivateTempDir(), private_dir ? (dir / each.name).string() + "/" : fallback);
    }
    WriteBytes("plain-file", "");
    EnvOverride file("XDG_RUNTIME_DIR", (dir / "plain-file").string());
    EXPECT_EQ(PrivateTempDir(), fallback);
    // A folder of the right mode owned by someone else can only be made by root.
    if (RunningAsRoot()) {
        fs::create_directory(dir / "foreign");
        fs::permissions(dir / "foreign", fs::perms::owner_all);
        ASSERT_EQ(Shell("chown 65534 '" + (dir / "foreign").string() + "'"), 0);
        EnvOverride foreign("XDG_RUNTIME_DIR", (dir / "foreign").string());
        EXPECT_EQ(PrivateTempDir(), fallback);
    }
}

// ---------------------------------------------------------------- single instance

TEST_F(InstanceLockDirTest, StartsWithAndWithoutRuntimeVariableFindTheSameLock) {
    // The user's runtime folder under the root, mode 0700, is where the lock lies, whatever
    // XDG_RUNTIME_DIR says.
    fs::create_directory(user_dir);
    fs::permissions(user_dir, fs::perms::owner_all);
    EnvOverride tmp("TMPDIR", dir.string());

    ASSERT_EQ(AcquireInstanceLock("Quarnel Semaphore-Checker"), LockResult::Acquired);
    EXPECT_TRUE(fs::exists(user_dir / "Quarnel Semaphore-Checker.lock"));
    {
        EnvOverride runtime("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_EQ(InstanceLockDir(), user_dir.string() + "/");
        // Even in the same process, a second acquire of a held name reports HeldElsewhere.
        EXPECT_EQ(AcquireInstanceLock("Quarnel Semaphore-Checker"), LockResult::HeldElsewhere);
    }
    fs::create_directory(dir / "other-run");
    fs::permissions(dir / "other-run", fs::perms::owner_all);
    EnvOverride runtime("XDG_RUNTIME_DIR", (dir / "other-run").string());
    // A start with another runtime folder still finds the same lock.
    EXPECT_EQ(AcquireInstanceLock("Quarnel Semaphore-Checker"), LockResult::HeldElsewhere);
}

// Without a runtime folder of the user's own, the lock lies in the user's
// state folder, where no one else can take its place and where every start
// finds it, whatever its environment says about temporary folders.
TEST_F(InstanceLockDirTest, WithoutTheUserRuntimeFolderTheLockLiesInTheStateFolder) {
    // Missing, a link to a folder of ours, a plain file, someone else's.
    const std::function<void()> not_ours[] = {
        [] {},
        [&] {
            // A link in place of the user's folder, even to a folder of ours, counts as not ours.
            fs::create_directory(dir / "elsewhere");
            fs::create_directory_symlink(dir / "elsewhere", user_dir);
        },
        [&] { WriteBytes(user_dir, ""); },
        [&] {
            // Without root the folder stays missing, which repeats the first case.
            if (RunningAsRoot()) {
                fs::create_directory(user_dir);
                ASSERT_EQ(Shell("chown 65534 '" + user_dir.string() + "'"), 0);
            }
        },
    };
    // Each case starts from no user folder, then plants its own.
    for (const auto& make : not_ours) {
        fs::remove_all(user_dir);
        make();
        EXPECT_EQ(InstanceLockDir(), state_dir.string() + "/");
    }
    // The state folder was made with mode 0700.
    EXPECT_EQ(PermissionsOf(state_dir), fs::perms::owner_all);

    // A home shared between machines would share the lock: it names the host.
    std::string host = ReadBytes("/proc/sys/kernel/hostname");
    // Drops the newline that ends the kernel's hostname.
    host.pop_back();
    ASSERT_EQ(AcquireInstanceLock("Quarnel Semaphore-Checker"), LockResult::Acquired);
    // The lock's name carries "@" and the host, and it is the only file in the state folder.
    EXPECT_EQ(ListFiles(state_dir.string(), "*"),
              std::vector<std::string>{"Quarnel Semaphore-Checker@" + host + ".lock"});
    // Another start, with other temporary folders: the usual one taken by
    // someone else, no runtime variable.
    fs::create_directory(dir / "tmp");
    // The usual temporary folder name is taken by a link to "elsewhere".
    fs::create_directory_symlink(dir / "elsewhere", dir / "tmp" / ("quarnel-" + UserId()));
    {
        EnvOverride tmp("TMPDIR", (dir / "tmp").string());
        EnvOverride runtime("XDG_RUNTIME_DIR", std::nullopt);
        // Still held: the lock's place does not depend on TMPDIR or XDG_RUNTIME_DIR.
        EXPECT_EQ(AcquireInstanceLock("Quarnel Semaphore-Checker"), LockResult::HeldElsewhere);
    }
    ReleaseInstanceLock();

    // A state folder that is not the user's own alone is passed over for the
    // private temporary folder.
    fs::remove_all(state_dir);
    // A state folder that is a link is passed over for the private temporary folder, dir/run.
    fs::create_directory_symlink(dir / "elsewhere", state_dir);
    EXPECT_EQ(InstanceLockDir(), (dir / "run").string() + "/");
    fs::remove(state_dir);
    fs::create_directory(state_dir);
    // So is a state folder that others can write.
    fs::permissions(state_dir, fs::perms::all);
    EXPECT_EQ(InstanceLockDir(), (dir / "run").string() + "/");
    ASSERT_EQ(AcquireInstanceLock("Probe"), LockResult::Acquired);
    EXPECT_TRUE(fs::exists(dir / "run" / "Probe.lock"));
    // The lock went to dir/run; nothing was written into the refused state folder or through its
    // link.
    EXPECT_TRUE(fs::is_empty(state_dir));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

    // The tests' own folder comes before everything.
    EnvOverride own("QUARNEL_LOCK_DIR", (dir / "elsewhere").string());
    // Even "elsewhere", which no rule above would pick, is used when named.
    EXPECT_EQ(InstanceLockDir(), (dir / "elsewhere").string() + "/");
    ASSERT_EQ(AcquireInstanceLock("Probe"), LockResult::Acquired);
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / "Probe.lock"));
}

// The lock file is made with mode 0600. A second acquire of the same name is refused, while a lock
// of another name can be taken.
TEST_F(OsTest, InstanceLockIsHeldUntilReleased) {
    ASSERT_EQ(AcquireInstanceLock("Quarnel Semaphore-Checker"), LockResult::Acquired);
    EXPECT_TRUE(fs::exists(dir / "run" / "Quarnel Semaphore-Checker.lock"));
    EXPECT_EQ(PermissionsOf(dir / "run" / "Quarnel Semaphore-Checker.lock"),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(AcquireInstanceLock("Quarnel Semaphore-Checker"), LockResult::HeldElsewhere);
    EXPECT_EQ(AcquireInstanceLock("Other"), LockResult::Acquired);
    ReleaseInstanceLock();
    EXPECT_EQ(AcquireInstanceLock("Other"), LockResult::Acquired);
    ReleaseInstanceLock();
}

// The child takes a flock on the same lock file, so AcquireInstanceLock must see such a lock as
// held. Once the child is killed, the lock is free again with the file still in place.
TEST_F(OsTest, InstanceLockIsFreedWhenItsHolderIsKilled) {
    const std::string lock = (dir / "run" / "Guard.lock").string();
    ASSERT_EQ(Shell("mkfifo ready"), 0);
    // The child takes the lock on its own descriptor and reports through the
    // FIFO, which blocks the reader until the report is written.
    ASSERT_EQ(Shell("sh -c 'exec 9>>\"" + lock +
                    "\"; if flock -n 9; then echo ok > ready; exec sleep 600; "
                    "else echo fail > ready; fi' </dev/null >/dev/null 2>&1 & echo $! > child.pid"),
              0);
    std::string report;
    // Opening the FIFO for reading waits until the child has opened it to write its report.
    std::getline(std::ifstream("ready"), report);
    ASSERT_EQ(report, "ok");

    EXPECT_EQ(AcquireInstanceLock("Guard"), LockResult::HeldElsewhere);

    testing::KillProcess(std::stoi(ReadBytes("child.pid")));
    EXPECT_EQ(AcquireInstanceLock("Guard"), LockResult::Acquired);
    ReleaseInstanceLock();
}

// A link already at the lock's path makes the acquire fail outright, and the link's target is not
// written.
TEST_F(OsTest, InstanceLockDoesNotFollowALink) {
    WriteBytes("target", "keep");
    fs::create_symlink(dir / "target", dir / "run" / "Linked.lock");
    EXPECT_EQ(AcquireInstanceLock("Linked"), LockResult::Failed);
    EXPECT_EQ(ReadBytes("target"), "keep");
}

// ---------------------------------------------------------------- document files

TEST_F(OsTest, SecondHolderOfADocumentGetsItReadOnly) {
    // The contents hold a NUL and a CRLF, and both must be read whole.
    WriteBytes("doc.ini", std::string("a=1\r\n\0b", 7));
    DocumentFile first;
    std::string contents;
    ASSERT_EQ(OpenDocument("doc.ini", first, contents), OpenResult::ReadWrite);
    EXPECT_EQ(contents, std::string("a=1\r\n\0b", 7));

    DocumentFile second;
    std::string seen;
    // A second holder gets the same contents but only read access, so its replace is refused and
    // the file is left as it was.
    ASSERT_EQ(OpenDocument("doc.ini", second, seen), OpenResult::ReadOnly);
    EXPECT_EQ(seen, contents);
    EXPECT_FALSE(ReplaceDocument(second, "overwritten", 0644));
    EXPECT_EQ(ReadBytes("doc.ini"), contents);
    CloseDocument(second);

    // The holder's lock moves to the replacement file.
    ASSERT_TRUE(ReplaceDocument(first, "new", 0644));
    EXPECT_EQ(OpenDocument("doc.ini", second, seen), OpenResult::ReadOnly);
    EXPECT_EQ(seen, "new");
    CloseDocument(second);
    CloseDocument(first);

    // Once both holders have closed, the file opens for writing again.
    EXPECT_EQ(OpenDocument("doc.ini", second, seen), OpenResult::ReadWrite);
    CloseDocument(second);
}

// Each failure clears the contents passed in but keeps the path in the DocumentFile.
TEST_F(OsTest, OpenDocumentFailsOnWhatIsNoReadableFile) {
    DocumentFile file;
    std::string contents = "stale";
    EXPECT_EQ(OpenDocument("missing.ini", file, contents), OpenResult::Failed);
    EXPECT_EQ(contents, "");
    EXPECT_EQ(file.path, "missing.ini");
    fs::create_directory("folder.ini");
    EXPECT_EQ(OpenDocument("folder.ini", file, contents), OpenResult::Failed);
    ASSERT_EQ(Shell("mkfifo pipe.ini"), 0);
    // A FIFO fails like a folder does, instead of blocking the open.
    EXPECT_EQ(OpenDocument("pipe.ini", file, contents), OpenResult::Failed);
}

// Write protection is judged by the file's mode, and root is not held back by it.
TEST_F(OsTest, WriteProtectedDocumentIsReadOnly) {
    if (RunningAsRoot()) {
        GTEST_SKIP() << "root may write any file";
    }
    WriteBytes("doc.ini", "a=1");
    fs::permissions("doc.ini", fs::perms::owner_read);
    DocumentFile file;
    std::string contents;
    ASSERT_EQ(OpenDocument("doc.ini", file, contents), OpenResult::ReadOnly);
    EXPECT_EQ(contents, "a=1");
    EXPECT_FALSE(ReplaceDocument(file, "b=2", 0644));
    EXPECT_EQ(ReadBytes("doc.ini"), "a=1");
    CloseDocument(file);
}

// Replacing through a link writes the target and keeps the link. The target keeps its own mode
// 0600 even though 0644 is asked for.
TEST_F(OsTest, ReplaceDocumentKeepsModeAndFollowsALink) {
    fs::create_directory("real");
    WriteBytes("real/doc.ini", "old");
    fs::permissions("real/doc.ini", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real/doc.ini", "link.ini");

    DocumentFile file;
    std::string contents;
    ASSERT_EQ(OpenDocument("link.ini", file, contents), OpenResult::ReadWrite);
    ASSERT_TRUE(ReplaceDocument(file, "new contents", 0644));
    EXPECT_TRUE(fs::is_symlink("link.ini"));
    EXPECT_EQ(ReadBytes("real/doc.ini"), "new contents");
    EXPECT_EQ(PermissionsOf("real/doc.ini"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ListFiles("real", "*"), std::vector<std::string>{"doc.ini"});
    // No hidden replacement file is left beside the target.
    EXPECT_EQ(ListFiles("real", ".*"), std::vector<std::string>{});

    // Still the holder after the replace, and a second replace works too.
    ASSERT_TRUE(ReplaceDocument(file, "newer", 0644));
    EXPECT_EQ(ReadBytes("link.ini"), "newer");
    CloseDocument(file);
}

// A link that another user planted in a folder others can write would turn
// our writes onto a file of their choosing, ~/.profile say. Links of the
// user's own, and of the folder's owner, are followed as before.
TEST_F(OsTest, LinkInASharedFolderIsFollowedOnlyWhenItsOwnerMayBeTrusted) {
    // RequireOtherUser may skip or fail the test; in either case it stops here.
    testing::OtherUser other;
    testing::RequireOtherUser(other);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // The other user passes through the workspace to the shared folders.
    fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
    const fs::path victim = dir / "profile";
    const auto as_other = [&](const std::string& command) {
        ASSERT_EQ(other.Run(command), 0) << command;
    };
    enum class Planter { Other, Us, FolderOwner };
    struct Case {
        const char* name;
        fs::perms mode;
        bool others_folder;
        Planter planter;
        bool followed;
    };
    // sticky_all is mode 1777, as in /tmp; group_shared is 0770.
    const fs::perms sticky_all = fs::perms::all | fs::perms::sticky_bit;
    const fs::perms group_shared = fs::perms::owner_all | fs::perms::group_all;
    // Links planted by the other user in any folder others may write are refused. Our own links,
    // links of the folder's owner, and any link in a folder only we can write are followed.
    const Case cases[] = {
        {"world-writable", fs::perms::all, false, Planter::Other, false},
        {"sticky", sticky_all, false, Planter::Other, false},
        {"group-writable", group_shared, false, Planter::Other, false},
        {"own link in a shared folder", sticky_all, false, Planter::Us, true},
        {"link of the shared folder's owner", sticky_all, true, Planter::FolderOwner, true},
        // Only we can put a name there: whoever owns the link, we made it.
        {"private folder", fs::perms::owner_all | fs::perms::others_exec, false, Planter::Other,
         true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / ("shared" + std::to_string(round++));
        const fs::path link = folder / "Quarnel.ini";
        WriteBytes(victim, "original");
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
        fs::create_directory(folder);
        fs::permissions(folder, c.mode);
        // An empty owner makes the chown change only the group, leaving the folder ours; for
        // others_folder the other user owns it.
        const std::string owner = c.others_folder ? other.name() : std::string();
        ASSERT_EQ(Shell("chown " + owner + ":" + std::to_string(other.gid()) + " '" +
                        folder.string() + "'"),
                  0);
        const std::string ln = "ln -s '" + victim.string() + "' '" + link.string() + "'";
        if (c.planter == Planter::Us) {
            ASSERT_EQ(Shell(ln), 0);
        } else if (c.mode == (fs::perms::owner_all | fs::perms::others_exec)) {
            ASSERT_EQ(Shell(ln + " && chown -h " + other.name() + " '" + link.string() + "'"), 0);
        } else {
            as_other(ln);
        }

        DocumentFile file;
        std::string contents;
        // The copy's source for CopyFile through the link.
        WriteBytes(folder / "source.ini", "copied");
        // Every write path is checked: open, replace, copy and MakeFilePrivate.
        if (c.followed) {
            ASSERT_EQ(OpenDocument(link.string(), file, contents), OpenResult::ReadWrite);
            EXPECT_EQ(contents, "original");
            ASSERT_TRUE(ReplaceDocument(file, "written", 0600));
            CloseDocument(file);
            EXPECT_EQ(ReadBytes(victim), "written");
            EXPECT_TRUE(CopyFile((folder / "source.ini").string(), link.string()));
            EXPECT_EQ(ReadBytes(victim), "copied");
        } else {
            EXPECT_EQ(OpenDocument(link.string(), file, contents), OpenResult::Failed);
            EXPECT_EQ(contents, "");
            EXPECT_FALSE(CreateDocument(link.string(), file));
            EXPECT_FALSE(ReplaceDocument(file, "written", 0600));
            EXPECT_FALSE(CopyFile((folder / "source.ini").string(), link.string()));
            EXPECT_FALSE(MakeFilePrivate(link.string()));
            EXPECT_EQ(ReadBytes(victim), "original");
            // MakeFilePrivate did not narrow the victim's mode through the refused link.
            EXPECT_EQ(PermissionsOf(victim), fs::perms::owner_read | fs::perms::owner_write |
                                                 fs::perms::group_read | fs::perms::others_read);
        }
        // The link itself is never removed or replaced.
        EXPECT_TRUE(fs::is_symlink(link));
        fs::remove_all(folder);
    }
}

// CreateDocument fails while another holder has the file. Once it succeeds, it holds the lock
// without touching the contents, so a later open is ReadOnly.
TEST_F(OsTest, CreateDocumentTouchesNothingUntilTheReplace) {
    WriteBytes("doc.ini", "old contents");
    DocumentFile holder;
    std::string contents;
    ASSERT_EQ(OpenDocument("doc.ini", holder, contents), OpenResult::ReadWrite);
    DocumentFile created;
    EXPECT_FALSE(CreateDocument("doc.ini", created));
    CloseDocument(holder);

    ASSERT_TRUE(CreateDocument("doc.ini", created));
    EXPECT_EQ(ReadBytes("doc.ini"), "old contents");
    EXPECT_EQ(OpenDocument("doc.ini", holder, contents), OpenResult::ReadOnly);
    CloseDocument(holder);
    ASSERT_TRUE(ReplaceDocument(created, "", 0600));
    EXPECT_EQ(ReadBytes("doc.ini"), "");
    CloseDocument(created);

    // A new file appears only with the replace, whole, with the mode asked.
    ASSERT_TRUE(CreateDocument("secret.ini", created));
    // A new name does not appear until the replace, which then writes it whole with mode 0600.
    EXPECT_FALSE(fs::exists("secret.ini"));
    ASSERT_TRUE(ReplaceDocument(created, "password", 0600));
    EXPECT_EQ(PermissionsOf("secret.ini"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadBytes("secret.ini"), "password");
    EXPECT_EQ(OpenDocument("secret.ini", holder, contents), OpenResult::ReadOnly);
    CloseDocument(holder);
    CloseDocument(created);

    // A file made in between is taken, not clobbered blindly.
    ASSERT_TRUE(CreateDocument("late.ini", created));
    // A file that appears at the name between create and replace is replaced, not kept beside.
    WriteBytes("late.ini", "someone else's");
    ASSERT_TRUE(ReplaceDocument(created, "ours", 0600));
    EXPECT_EQ(ReadBytes("late.ini"), "ours");
    CloseDocument(created);

    // A missing folder, a dangling link and a folder at the name are all refused.
    EXPECT_FALSE(CreateDocument("no/such/dir.ini", created));
    fs::create_symlink("nowhere.ini", "dangling.ini");
    EXPECT_FALSE(CreateDocument("dangling.ini", created));
    fs::create_directory("folder.ini");
    EXPECT_FALSE(CreateDocument("folder.ini", created));
    // Only regular files are listed, and no replacement file was left over by any step.
    EXPECT_EQ(ListFiles(".", "*"), (std::vector<std::string>{"doc.ini", "late.ini", "secret.ini"}));
}

// The replacement file's name adds a dot before the name and ".new" after it, as ".doc.ini.new"
// below shows. 1 + 252 + 4 = 257 bytes is more than the 255 a Linux file name may have.
TEST_F(OsTest, ReplaceDocumentLeavesTheOldFileWhenItCannotWrite) {
    // No room for the name of a file beside it: the new file cannot be made.
    const std::string name(252, 'n');
    WriteBytes(name, "old");
    DocumentFile file;
    std::string contents;
    ASSERT_EQ(OpenDocument(name, file, contents), OpenResult::ReadWrite);
    EXPECT_FALSE(ReplaceDocument(file, "new", 0644));
    EXPECT_EQ(ReadBytes(name), "old");
    EXPECT_EQ(ListFiles(".", "*"), std::vector<std::string>{name});
    EXPECT_EQ(ListFiles(".", ".*"), std::vector<std::string>{});
    CloseDocument(file);

    // The new file is written but cannot take the name: it is removed again.
    WriteBytes("doc.ini", "old");
    ASSERT_EQ(OpenDocument("doc.ini", file, contents), OpenResult::ReadWrite);
    // A folder now stands at the name, so the written replacement cannot be renamed over it.
    fs::remove("doc.ini");
    fs::create_directory("doc.ini");
    EXPECT_FALSE(ReplaceDocument(file, "new", 0644));
    EXPECT_TRUE(fs::is_directory("doc.ini"));
    EXPECT_EQ(ListFiles(".", "*doc.ini*"), std::vector<std::string>{});
    EXPECT_EQ(ListFiles(".", ".*"), std::vector<std::string>{});
    CloseDocument(file);

    // A full disk: the old file stays whole and nothing is left beside it.
    WriteBytes("full.ini", "old");
    ASSERT_EQ(OpenDocument("full.ini", file, contents), OpenResult::ReadWrite);
    {
        // The limit of 100 bytes is far below the 1000 bytes to write.
        testing::FileSizeLimit limit(100);
        EXPECT_FALSE(ReplaceDocument(file, std::string(1000, 'x'), 0644));
    }
    EXPECT_EQ(ReadBytes("full.ini"), "old");
    EXPECT_EQ(ListFiles(".", "*full*"), std::vector<std::string>{"full.ini"});
    EXPECT_EQ(ListFiles(".", ".*"), std::vector<std::string>{});
    CloseDocument(file);
}

// The folder can hold the file but takes no new name, so the replace rewrites the file itself. The
// first write, to "short", shows the file is cut to the new length.
TEST_F(OsTest, FolderThatTakesNoNewFileGetsTheFileRewrittenInPlace) {
    fs::create_directory("sealed");
    WriteBytes("sealed/doc.ini", std::string(500, 'o'));
    fs::permissions("sealed/doc.ini", fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::others_read);
    DocumentFile file;
    DocumentFile fresh;
    std::string contents;
    ASSERT_EQ(OpenDocument("sealed/doc.ini", file, contents), OpenResult::ReadWrite);
    ASSERT_TRUE(CreateDocument("sealed/new.ini", fresh));
    // Sealing happens only after the open and the create, which need the folder writable.
    testing::WriteProtected sealed("sealed");
    if (!sealed.Sealed()) {
        GTEST_SKIP() << "the folder cannot be sealed here";
    }

    ASSERT_TRUE(ReplaceDocument(file, "short", 0644));
    EXPECT_EQ(ReadBytes("sealed/doc.ini"), "short");
    // The last argument asks for a private file: the mode is narrowed to 0600 even when rewriting
    // in place.
    ASSERT_TRUE(ReplaceDocument(file, "longer again", 0644, true));
    EXPECT_EQ(ReadBytes("sealed/doc.ini"), "longer again");
    EXPECT_EQ(PermissionsOf("sealed/doc.ini"), fs::perms::owner_read | fs::perms::owner_write);
    {
        // Space is taken before anything is overwritten.
        testing::FileSizeLimit limit(100);
        EXPECT_FALSE(ReplaceDocument(file, std::string(1000, 'x'), 0644));
    }
    EXPECT_EQ(ReadBytes("sealed/doc.ini"), "longer again");
    // A new file cannot be made there at all.
    EXPECT_FALSE(ReplaceDocument(fresh, "new", 0644));
    EXPECT_EQ(ListFiles("sealed", "*"), std::vector<std::string>{"doc.ini"});
    CloseDocument(fresh);
    CloseDocument(file);
}

// The mode asked, 0666, never widens an existing file. The last argument only narrows it to 0600,
// and it drops group write too.
TEST_F(OsTest, ReplaceDocumentNarrowsOnRequestAndNeverWidens) {
    const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
    const fs::perms shared = rw | fs::perms::group_read | fs::perms::others_read;
    const struct {
        fs::perms before;
        bool private_only;
        fs::perms after;
    } cases[] = {
        {shared, false, shared},
        {shared, true, rw},
        {rw, false, rw},
        {rw | fs::perms::group_write, true, rw},
    };
    for (const auto& c : cases) {
        WriteBytes("doc.ini", "old");
        fs::permissions("doc.ini", c.before);
        DocumentFile file;
        std::string contents;
        ASSERT_EQ(OpenDocument("doc.ini", file, contents), OpenResult::ReadWrite);
        ASSERT_TRUE(ReplaceDocument(file, "new", 0666, c.private_only));
        EXPECT_EQ(PermissionsOf("doc.ini"), c.after);
        CloseDocument(file);
    }

    WriteBytes("backup.bak", "old");
    fs::permissions("backup.bak", shared);
    // MakeFilePrivate can be repeated and fails on a missing file.
    EXPECT_TRUE(MakeFilePrivate("backup.bak"));
    EXPECT_EQ(PermissionsOf("backup.bak"), rw);
    EXPECT_TRUE(MakeFilePrivate("backup.bak"));
    EXPECT_FALSE(MakeFilePrivate("missing.bak"));
}

// A replacement file left beside the document is removed by the next holder with write access. A
// ReadOnly opener leaves it, since the holder may be renaming it at that moment.
TEST_F(OsTest, CopyLeftByACrashIsRemovedByTheNextHolderOnly) {
    WriteBytes("doc.ini", "old");
    WriteBytes(".doc.ini.new", "whole new copy");
    DocumentFile first;
    DocumentFile second;
    std::string contents;
    ASSERT_EQ(OpenDocument("doc.ini", first, contents), OpenResult::ReadWrite);
    EXPECT_FALSE(fs::exists(".doc.ini.new"));

    // While one holder may be renaming its copy, no other process touches it.
    WriteBytes(".doc.ini.new", "in flight");
    ASSERT_EQ(OpenDocument("doc.ini", second, contents), OpenResult::ReadOnly);
    EXPECT_EQ(ReadBytes(".doc.ini.new"), "in flight");
    CloseDocument(second);
    CloseDocument(first);
}

// ---------------------------------------------------------------- plain files

TEST_F(OsTest, CopyFileOverwritesAndKeepsTheFilePrivate) {
    WriteBytes("Quarnel.ini", "short");
    fs::permissions("Quarnel.ini", fs::perms::owner_read | fs::perms::owner_write);
    WriteBytes("Quarnel_ini.bak", "a much longer old backup");
    ASSERT_TRUE(CopyFile("Quarnel.ini", "Quarnel_ini.bak"));
    EXPECT_EQ(ReadBytes("Quarnel_ini.bak"), "short");
    EXPECT_EQ(PermissionsOf("Quarnel_ini.bak"), fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(CopyFile("Quarnel.ini", "fresh.bak"));
    EXPECT_EQ(PermissionsOf("fresh.bak"), fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_FALSE(CopyFile("missing.ini", "other.bak"));
    EXPECT_FALSE(FileExists("other.bak"));
    // Copying a file onto itself fails and leaves it unchanged.
    EXPECT_FALSE(CopyFile("Quarnel.ini", "Quarnel.ini"));
    EXPECT_EQ(ReadBytes("Quarnel.ini"), "short");
    EXPECT_FALSE(CopyFile("Quarnel.ini", "no/such/dir.bak"));
}

// Only regular files match, sorted by name. "*" does not match a leading dot, "a.so.1" does not
// end in ".so", and a trailing slash on the folder is accepted.
TEST_F(OsTest, ListFilesMatchesRegularFilesSorted) {
    fs::create_directory("Plugins");
    for (const char* name : {"b.so", "a.so", "c.txt", ".hidden.so", "a.so.1"}) {
        WriteBytes(fs::path("Plugins") / name, "x");
    }
    fs::create_directory("Plugins/folder.so");
    EXPECT_EQ(ListFiles("Plugins/", "*.so"), (std::vector<std::string>{"a.so", "b.so"}));
    EXPECT_EQ(ListFiles("Plugins", "?.txt"), std::vector<std::string>{"c.txt"});
    EXPECT_TRUE(ListFiles("missing", "*").empty());
}

// ReadFile keeps every byte, FileExists is false for a folder, and a second RemoveFile of the same
// file fails.
TEST_F(OsTest, FileHelpers) {
    const std::string bytes("line\r\n\0\xff", 8);
    WriteBytes("data.bin", bytes);
    std::string read;
    ASSERT_TRUE(ReadFile("data.bin", read));
    EXPECT_EQ(read, bytes);
    EXPECT_FALSE(ReadFile("missing.bin", read));
    EXPECT_TRUE(FileExists("data.bin"));
    fs::create_directory("folder");
    EXPECT_FALSE(FileExists("folder"));
    EXPECT_TRUE(RemoveFile("data.bin"));
    EXPECT_FALSE(FileExists("data.bin"));
    EXPECT_FALSE(RemoveFile("data.bin"));
}

TEST_F(OsTest, DataFileIsTakenFromTheWorkingFolderFirst) {
    // The plain name comes back both before and after the file exists in the working folder.
    EXPECT_EQ(FindDataFile("Quarnel_changelog.txt"), "Quarnel_changelog.txt");
    WriteBytes("Quarnel_changelog.txt", "x");
    EXPECT_EQ(FindDataFile("Quarnel_changelog.txt"), "Quarnel_changelog.txt");
}

// The folder a start from the desktop menu works in.
TEST_F(OsTest, UserDataFolderIsMadePrivateAndEntered) {
    // The folder is created as XDG_DATA_HOME/quarnel with mode 0700 and becomes the current
    // folder.
    const fs::path data = dir / "data";
    const EnvOverride xdg("XDG_DATA_HOME", data.string());
    std::string reason;
    ASSERT_TRUE(EnterUserDataFolder(reason)) << reason;
    EXPECT_EQ(fs::current_path(), data / "quarnel");
    EXPECT_EQ(PermissionsOf(data / "quarnel"), fs::perms::owner_all);
    // A second start finds it as it is.
    fs::current_path(dir);
    ASSERT_TRUE(EnterUserDataFolder(reason)) << reason;
    EXPECT_EQ(fs::current_path(), data / "quarnel");
    fs::current_path(dir);

    // Without XDG_DATA_HOME (or with a relative one) the home's default.
    const EnvOverride relative("XDG_DATA_HOME", "relative");
    const EnvOverride home("HOME", (dir / "home").string());
    ASSERT_TRUE(EnterUserDataFolder(reason)) << reason;
    EXPECT_EQ(fs::current_path(), dir / "home/.local/share/quarnel");
    fs::current_path(dir);
}

// A link or a plain file in place of the folder is refused, and so is a setup with neither
// XDG_DATA_HOME nor HOME. The current folder stays where it was in every case.
TEST_F(OsTest, UserDataFolderThatIsALinkIsRefused) {
    const EnvOverride xdg("XDG_DATA_HOME", (dir / "data").string());
    fs::create_directories("data");
    fs::create_directory("elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", "data/quarnel");
    std::string reason;
    EXPECT_FALSE(EnterUserDataFolder(reason));
    EXPECT_NE(reason.find("kein eigener Ordner"), std::string::npos) << reason;
    EXPECT_EQ(fs::current_path(), dir);
    fs::remove("data/quarnel");
    WriteBytes("data/quarnel", "a file");
    EXPECT_FALSE(EnterUserDataFolder(reason));
    const EnvOverride nothing("XDG_DATA_HOME", std::nullopt);
    const EnvOverride no_home("HOME", std::nullopt);
    EXPECT_FALSE(EnterUserDataFolder(reason));
    EXPECT_EQ(fs::current_path(), dir);
}

// Others could plant files and links in it: the settings with the password
// and everything the program writes there would be theirs to redirect.
TEST_F(OsTest, UserDataFolderThatOthersCanWriteIsRefused) {
    const EnvOverride xdg("XDG_DATA_HOME", (dir / "data").string());
    fs::create_directories("data/quarnel");
    for (const fs::perms mode :
         {fs::perms::all, fs::perms::all | fs::perms::sticky_bit,
          fs::perms::owner_all | fs::perms::group_all,
          fs::perms::owner_all | fs::perms::others_write | fs::perms::others_exec}) {
        SCOPED_TRACE(static_cast<int>(mode));
        fs::permissions("data/quarnel", mode);
        std::string reason;
        EXPECT_FALSE(EnterUserDataFolder(reason));
        EXPECT_EQ(reason, "Der Ordner '" + (dir / "data/quarnel").string() +
                              "' kann auch von anderen Benutzern beschrieben werden.");
        EXPECT_EQ(fs::current_path(), dir);
        EXPECT_EQ(PermissionsOf("data/quarnel"), mode);
    }
}

// ---------------------------------------------------------------- clock

TEST_F(OsTest, TestClockOverridesBothValuesAndWraps) {
    // The test tick starts 16 short of the 32-bit wrap, so adding 0x20 gives 0x10. SleepMs then
    // adds its 5 ms to the test tick. LocalNow stays frozen while the test tick is set.
    SetTestTick(0xFFFFFFF0u);
    EXPECT_EQ(TickCount(), 0xFFFFFFF0u);
    const std::int64_t frozen = LocalNow();
    AdvanceTestTick(0x20);
    EXPECT_EQ(TickCount(), 0x10u);
    SleepMs(5);
    EXPECT_EQ(TickCount(), 0x15u);
    EXPECT_EQ(LocalNow(), frozen);

    // Setting the local time leaves the tick where it was; ResetClock returns both to the real
    // clock.
    SetTestLocalTime(1700000000);
    EXPECT_EQ(LocalNow(), 1700000000);
    EXPECT_EQ(TickCount(), 0x15u);
    ResetClock();
    EXPECT_NE(LocalNow(), 1700000000);
}

TEST_F(OsTest, LocalNowCountsTheWallClockAsUtc) {
    // In a POSIX zone string the sign is reversed, so "UTC-3" is three hours east of UTC. tzset
    // makes the C library read the new TZ.
    EnvOverride zone("TZ", "UTC-3");
    tzset();
    const std::int64_t before = std::time(nullptr);
    const std::int64_t local = LocalNow();
    const std::int64_t after = std::time(nullptr);
    // LocalNow counts the local wall clock as if it were UTC: real seconds plus 3 hours, between
    // the two samples.
    EXPECT_GE(local, before + 3 * 3600);
    EXPECT_LE(local, after + 3 * 3600);
}

TEST_F(OsTest, TickCountAdvancesWithSleep) {
    const std::uint32_t start = TickCount();
    SleepMs(30);
    // The unsigned difference stays right even if the tick wraps during the sleep.
    EXPECT_GE(static_cast<std::uint32_t>(TickCount() - start), 30u);
}

// ---------------------------------------------------------------- programs and libraries

TEST_F(OsTest, FindProgramSearchesPathInOrder) {
    // The first name found on PATH wins, in list order, and comes back as an absolute path; a name
    // not found gives "".
    const std::string found = FindProgram({"no-such-viewer-quarnel", "sh", "ls"});
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(fs::path(found).filename(), "sh");
    EXPECT_TRUE(fs::path(found).is_absolute());
    EXPECT_EQ(FindProgram({"no-such-viewer-quarnel"}), "");

    fs::create_directory("bin");
    WriteBytes("bin/viewer", "#!/bin/sh\n");
    WriteBytes("bin/plain", "not executable");
    fs::permissions("bin/viewer", fs::perms::owner_all);
    EnvOverride path("PATH", (dir / "bin").string());
    // A file without execute permission is passed over for the next name.
    EXPECT_EQ(FindProgram({"plain", "viewer"}), (dir / "bin" / "viewer").string());
}

TEST_F(OsTest, StartDetachedRunsWithoutAShellInItsOwnSession) {
    ASSERT_EQ(Shell("mkfifo report"), 0);
    // Field 6 of /proc/<pid>/stat is the session id; $PPID here is the test process.
    ASSERT_EQ(Shell("cut -d' ' -f6 /proc/$PPID/stat > our.sid"), 0);
    // Arguments arrive as they are: no shell splits or expands them.
    ASSERT_TRUE(StartDetached("sh", {"-c", "echo \"$1|$(cut -d' ' -f6 /proc/$$/stat)\" > report",
                                     "sh", "two words $HOME"}));
    std::string line;
    std::getline(std::ifstream("report"), line);
    std::string ours;
    std::getline(std::ifstream("our.sid"), ours);
    ASSERT_NE(line.find('|'), std::string::npos);
    // "$HOME" arrives unexpanded and the two words as one argument. The child's session differs
    // from ours.
    EXPECT_EQ(line.substr(0, line.find('|')), "two words $HOME");
    EXPECT_NE(line.substr(line.find('|') + 1), ours);

    // A program not on PATH and a file that cannot be run both report failure.
    EXPECT_FALSE(StartDetached("no-such-viewer-quarnel", {}));
    WriteBytes("broken", "neither a script nor a program");
    fs::permissions("broken", fs::perms::owner_all);
    EXPECT_FALSE(StartDetached((dir / "broken").string(), {}));
}

TEST_F(OsTest, LibrariesLoadAndResolveSymbols) {
    void* library = LoadLibrary("libz.so.1");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(FindSymbol(library, "crc32"), nullptr);
    EXPECT_EQ(FindSymbol(library, "NoSuchExport"), nullptr);
    FreeLibrary(library);
    // A missing library and a file that is no library both give nullptr, and FreeLibrary accepts
    // nullptr.
    EXPECT_EQ(LoadLibrary("Plugins/missing.so"), nullptr);
    WriteBytes("fake.so", "not a library");
    EXPECT_EQ(LoadLibrary((dir / "fake.so").string()), nullptr);
    FreeLibrary(nullptr);
}

}  // namespace
}  // namespace quarnel::platform
