// The three status fields of the main and message windows.
#pragma once

#include <string>

namespace quarnel {

enum StatusField { kStatusIdentity = 0, kStatusProgress = 1, kStatusMessage = 2 };
inline constexpr int kStatusLayoutOnly = -1;

// Writes one field (0, 1, 2) and lays the three parts out again; field -1
// only lays them out. Does nothing when the window is not open.
void SetStatusLine(int window, int field, const std::string& text);

}  // namespace quarnel
