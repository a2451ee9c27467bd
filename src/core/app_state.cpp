#include "core/app_state.h"

#include "core/ids.h"
#include "platform/toolkit.h"

namespace quarnel {

ApplicationState& App() {
    static ApplicationState state;
    return state;
}

void UpdateAutomaticMode() {
    namespace p = platform;
    const bool checked = p::IsMenuItemChecked(p::kMainWindow, kMenuAutomatic);
    const bool paused = p::IsWindowOpen(p::kSettingsWindow) || p::IsWindowOpen(p::kMessageWindow);
    App().AutomaticMode = checked && !paused ? 1 : 0;
}

}  // namespace quarnel
