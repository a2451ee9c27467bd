// What the program says about itself on the command line and in the about
// window: the version line and the usage text.
#pragma once

#include <string>

namespace quarnel {

// "Version 0.93.05 build 125 (<project version>) - 11.01.2008"
std::string VersionLine();
// The answer to "--help", German, lines ending with "\n".
std::string UsageText();

}  // namespace quarnel
