// A place and size on the screen, in pixels.
#pragma once

namespace quarnel::platform {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

}  // namespace quarnel::platform
