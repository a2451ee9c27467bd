#include "core/app_state.h"

namespace quarnel {

ApplicationState& App() {
    static ApplicationState state;
    return state;
}

}  // namespace quarnel
