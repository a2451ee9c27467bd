// A second account on the machine, made for one test and removed after it,
// so that what another local user can do is done by another user.
#pragma once

#include <string>

namespace quarnel::testing {

class OtherUser {
public:
    // Only root can make one: elsewhere Available() is false and Reason()
    // says why. Root that cannot make one fails the test.
    OtherUser();
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool Available() const { return uid_ >= 0; }
    const std::string& Reason() const { return reason_; }
    int Uid() const { return uid_; }
    int Gid() const { return gid_; }
    const std::string& Name() const { return name_; }
    // Runs a shell command as that user; returns its exit code.
    int Run(const std::string& command) const;

private:
    std::string name_;
    std::string reason_;
    int uid_ = -1;
    int gid_ = -1;
};

}  // namespace quarnel::testing
