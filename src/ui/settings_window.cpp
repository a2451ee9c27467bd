#include "ui/settings_window.h"

#include <string>

#include "config/key_value_file.h"
#include "config/settings.h"
#include "core/app_state.h"
#include "platform/toolkit.h"
#include "ui/main_window.h"

namespace quarnel {

namespace {

std::string SelectorEntry(int slot) {
    std::string number = std::to_string(slot + 1);
    if (number.size() < 3) {
        number.insert(0, 3 - number.size(), '0');
    }
    return number + ": " + Settings().queries[slot].Description;
}

}  // namespace

void RefreshQuerySelector() {
    namespace p = platform;
    ApplicationState& app = App();
    p::ClearItems(kQuerySelector);
    if (app.NoActiveQueries == 1) {
        p::SetControlEnabled(kQuerySelector, false);
        return;
    }
    int first_slot = -1;
    int selected = -1;
    const std::string wanted = (app.SelectedQuery >= 0 && app.SelectedQuery < QuerySlotCount)
                                   ? SelectorEntry(app.SelectedQuery)
                                   : std::string();
    for (int slot = 0; slot < QuerySlotCount; ++slot) {
        if (Settings().queries[slot].QueryActive != 1) {
            continue;
        }
        const std::string entry = SelectorEntry(slot);
        if (selected < 0 && SameFolded(entry, wanted)) {
            selected = p::ItemCount(kQuerySelector);
        }
        if (first_slot < 0) {
            first_slot = slot;
        }
        p::AddItem(kQuerySelector, entry);
    }
    if (first_slot < 0) {
        // Nothing active although the flag said otherwise: same as no queries.
        p::SetControlEnabled(kQuerySelector, false);
        return;
    }
    p::SetControlEnabled(kQuerySelector, true);
    if (selected < 0) {
        selected = 0;
        app.SelectedQuery = first_slot;
    }
    p::SetControlState(kQuerySelector, selected);
}

}  // namespace quarnel
