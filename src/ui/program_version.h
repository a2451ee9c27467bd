// The program's version line, shown in the about window's credits and by
// "quarnel --version".
#pragma once

#include <string>

namespace quarnel {

// "Version 0.93.05 build 125 (<project version>) - 11.01.2008"
std::string VersionLine();

}  // namespace quarnel
