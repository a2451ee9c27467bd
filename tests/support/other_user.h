// A second local user, for what another user of the machine may leave in
// the user's way: made with useradd for one test and removed with userdel.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace quarnel::testing {

class OtherUser {
public:
    OtherUser() = default;
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;
    ~OtherUser();
    // False with the reason when no user can be made here: only root can.
    bool Create(std::string& reason);
    // Gives the file, folder or link itself (not its target) to the user.
    bool Own(const std::filesystem::path& path) const;
    // Runs a shell command as the user; returns its exit status.
    int Run(const std::string& command) const;
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// Makes the user for the running test: skips the test without root, fails
// it when root cannot make one. The caller returns on a skip or failure.
void RequireOtherUser(OtherUser& user);

}  // namespace quarnel::testing
