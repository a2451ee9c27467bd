// What each kind of test server does its own way; support/server.cpp holds
// what they share and picks the kind.
#pragma once

#include <string>

#include "support/server.h"

namespace quarnel::testing {

bool RunningAsRoot();

namespace postgres {
std::string Missing();  // why no server can run here, or empty
bool Create(DatabaseServer& server);
bool Launch(DatabaseServer& server);
void Halt(DatabaseServer& server);
std::string Attributes(const DatabaseServer& server);
}  // namespace postgres

namespace mariadb {
std::string Missing();
bool Create(DatabaseServer& server);
bool Launch(DatabaseServer& server);
void Halt(DatabaseServer& server);
std::string Attributes(const DatabaseServer& server);
}  // namespace mariadb

}  // namespace quarnel::testing
