/*
 * Builds the single version line from the fixed version and build numbers, the project version
 * macro, and a build date formatted through the property store's date helpers.
 */
#include "ui/program_version.h"

#include "records/property_store.h"

namespace quarnel {

namespace {
constexpr const char* kVersionNumber = "0.93.05";
constexpr int kBuildNumber = 125;
constexpr const char* kBuildDateMask = "%DD.%mm.%yyyy";
}  // namespace

std::string VersionLine() {
    const std::int32_t build_date = MakeDateValue(2008, 1, 11, 0, 0, 0);
    return std::string("Version ") + kVersionNumber + " build " + std::to_string(kBuildNumber) +
           " (" + QUARNEL_VERSION + ") - " + FormatDateText(kBuildDateMask, build_date);
}

}  // namespace quarnel
