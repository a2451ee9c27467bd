// The about window's banner picture, drawn for this program and kept as
// program data (scripts/make-about-banner writes it).
#pragma once

namespace quarnel {

// 436 x 79 pixels, at most 256 colours, as XPM text.
const char* const* AboutBannerXpm();

}  // namespace quarnel
