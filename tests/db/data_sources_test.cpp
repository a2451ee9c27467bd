#include "db/data_sources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/workspace.h"

namespace quarnel::testing {
namespace {

using DataSourcesTest = Workspace;

// The user's sources come first; a system source of the same name is the
// user's one and is not offered twice.
TEST_F(DataSourcesTest, ListsUserThenSystemSourcesOnce) {
    WriteBytes("odbc.ini",
               "[Lager]\nDriver = SQLite3\nDatabase = lager.db\n"
               "[Kunden]\nDriver = SQLite3\nDatabase = kunden.db\n");
    std::filesystem::create_directory("system");
    WriteBytes("system/odbcinst.ini", "[SQLite3]\nDriver = libsqlite3odbc.so\n");
    WriteBytes("system/odbc.ini",
               "[Kunden]\nDriver = SQLite3\nDatabase = alt.db\n"
               "[Zentrale Buchhaltung]\nDriver = SQLite3\nDatabase = buch.db\n");
    const EnvOverride system("ODBCSYSINI", (dir / "system").string());

    EXPECT_EQ(ListDataSources(),
              (std::vector<std::string>{"Lager", "Kunden", "Zentrale Buchhaltung"}));
}

}  // namespace
}  // namespace quarnel::testing
