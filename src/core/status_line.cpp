#include "core/status_line.h"

#include <vector>

#include "platform/toolkit.h"

namespace quarnel {

namespace {
constexpr int kProgressWidth = 60;
constexpr int kRightGap = 18;
}  // namespace

void SetStatusLine(int window, int field, const std::string& text) {
    namespace p = quarnel::platform;
    if (!p::IsWindowOpen(window)) {
        return;
    }
    const int client_width = p::ClientWidth(window);
    // Measuring a text of megabytes (a name from a file) would stall the window.
    const std::string shown = p::ShortenForDisplay(text);
    p::SetStatusRedraw(window, false);
    if (field == kStatusIdentity) {
        p::SetStatusText(window, 0, shown, p::Align::Left);
    } else if (field == kStatusProgress) {
        p::SetStatusText(window, 1, shown + " ", p::Align::Right);
    } else if (field == kStatusMessage) {
        p::SetStatusText(window, 2, " " + shown, p::Align::Left);
    }
    // Part 0 is as wide as its text; the icon beside it is not counted.
    const int edge0 = p::MeasureText(p::StatusText(window, 0));
    const std::vector<int> edges{edge0, edge0 + kProgressWidth, client_width - kRightGap};
    p::SetStatusRedraw(window, true);
    p::SetStatusParts(window, edges);
}

}  // namespace quarnel
