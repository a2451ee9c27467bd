// The data sources that the ODBC driver manager knows, for the user to pick from.
#pragma once

#include <string>
#include <vector>

namespace quarnel {

// The names of the user's data sources, then those of the system that the
// user has none of the same name; empty when the driver manager cannot say.
std::vector<std::string> ListDataSources();

}  // namespace quarnel
