// The settings window and the main window's query selector it refreshes.
#pragma once

namespace quarnel {

// Refills the main window's query selector with the active queries.
void RefreshQuerySelector();

}  // namespace quarnel
