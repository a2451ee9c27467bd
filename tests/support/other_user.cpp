#include "support/other_user.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "support/workspace.h"

namespace quarnel::testing {

namespace {

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}  // namespace

OtherUser::OtherUser() {
    if (::geteuid() != 0) {
        reason_ = "only root can make a second user for this test";
        return;
    }
    // Tests run side by side: the process id keeps the names apart.
    name_ = "quarneltest" + std::to_string(::getpid());
    if (Shell("useradd --no-create-home --no-user-group --home-dir /nonexistent "
              "--shell /usr/sbin/nologin " +
              name_) != 0) {
        reason_ = "useradd " + name_ + " failed";
        ADD_FAILURE() << reason_;
        name_.clear();
        return;
    }
    const passwd* entry = ::getpwnam(name_.c_str());
    if (entry == nullptr) {
        reason_ = "the new user " + name_ + " is not found";
        ADD_FAILURE() << reason_;
        return;
    }
    uid_ = static_cast<int>(entry->pw_uid);
    gid_ = static_cast<int>(entry->pw_gid);
}

OtherUser::~OtherUser() {
    if (!name_.empty()) {
        EXPECT_EQ(Shell("userdel " + name_), 0);
    }
}

int OtherUser::Run(const std::string& command) const {
    return Shell("runuser -u " + name_ + " -- sh -c " + Quoted(command));
}

}  // namespace quarnel::testing
