/*
 * Creates a throwaway system account for one test with useradd, named after the process id, and
 * looks up its uid and gid. The destructor removes it with userdel whenever a name was recorded.
 * Own and Run act as that account, so they assume Create succeeded. RequireOtherUser turns a
 * failed Create into a skip without root and a failure with it.
 */
#include "support/other_user.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "support/workspace.h"

namespace quarnel::testing {

OtherUser::~OtherUser() {
    if (!name_.empty()) {
        Shell("userdel " + name_ + " >/dev/null 2>&1");
    }
}

bool OtherUser::Create(std::string& reason) {
    if (::geteuid() != 0) {
        reason = "a second user can only be made by root";
        return false;
    }
    // One per test process: tests run side by side.
    const std::string name = "quarnel-t" + std::to_string(::getpid());
    // Left behind by a process of the same number that was killed.
    Shell("userdel " + name + " >/dev/null 2>&1");
    if (Shell("useradd --system --no-create-home --no-user-group --shell /usr/sbin/nologin " +
              name + " >useradd.log 2>&1") != 0) {
        reason = "useradd failed: " + ReadBytes("useradd.log");
        return false;
    }
    // Recorded before the lookup, so even a failed lookup leaves the account for the destructor to
    // remove.
    name_ = name;
    const passwd* entry = ::getpwnam(name.c_str());
    if (entry == nullptr) {
        reason = "the new user " + name + " is not found";
        return false;
    }
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
    return true;
}

bool OtherUser::Own(const std::filesystem::path& path) const {
    return !name_.empty() && ::lchown(path.c_str(), uid_, gid_) == 0;
}

int OtherUser::Run(const std::string& command) const {
    // Wraps the command in single quotes, turning each quote inside into '\''; for example, it's
    // becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : command) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return Shell("runuser -u " + name_ + " -- sh -c " + quoted + "'");
}

void RequireOtherUser(OtherUser& user) {
    std::string reason;
    if (user.Create(reason)) {
        return;
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << reason;
    }
    FAIL() << reason;
}

}  // namespace quarnel::testing
