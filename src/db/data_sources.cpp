#include "db/data_sources.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace quarnel {

namespace {

// Longer than any name the driver manager keeps in its files.
constexpr SQLSMALLINT kNameBufferBytes = 1024;

void AddSources(SQLHENV environment, SQLUSMALLINT first, std::vector<std::string>& names) {
    std::array<SQLCHAR, kNameBufferBytes> name{};
    std::array<SQLCHAR, 256> description{};
    SQLUSMALLINT direction = first;
    for (;;) {
        SQLSMALLINT name_length = 0;
        SQLSMALLINT description_length = 0;
        const SQLRETURN rc = SQLDataSources(
            environment, direction, name.data(), kNameBufferBytes, &name_length, description.data(),
            static_cast<SQLSMALLINT>(description.size()), &description_length);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
            return;
        }
        direction = SQL_FETCH_NEXT;
        const auto* text = reinterpret_cast<const char*>(name.data());
        const std::size_t length = strnlen(text, name.size());
        // A cut name would name no source; a long description is no matter.
        if (length == 0 || name_length >= kNameBufferBytes) {
            continue;
        }
        std::string entry(text, length);
        if (std::find(names.begin(), names.end(), entry) == names.end()) {
            names.push_back(std::move(entry));
        }
    }
}

}  // namespace

std::vector<std::string> ListDataSources() {
    std::vector<std::string> names;
    // An environment of its own: the list is wanted also where the program's
    // connection could not be set up.
    SQLHENV environment = SQL_NULL_HENV;
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment) != SQL_SUCCESS) {
        return names;
    }
    if (SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION,
                      reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_INTEGER) == SQL_SUCCESS) {
        AddSources(environment, SQL_FETCH_FIRST_USER, names);
        AddSources(environment, SQL_FETCH_FIRST_SYSTEM, names);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return names;
}

}  // namespace quarnel
