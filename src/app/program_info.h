// What the program says about itself on the command line: the usage text,
// and the version line, which lives with the about window that also shows it.
#pragma once

#include <string>

#include "ui/program_version.h"

namespace quarnel {

// The answer to "--help", German, lines ending with "\n".
std::string UsageText();

}  // namespace quarnel
