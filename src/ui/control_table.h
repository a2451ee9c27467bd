// A window's controls as a table: one row a control, created in table
// order, which is the order of the screen, of Tab and of a screen reader.
#pragma once

#include <span>

#include "platform/toolkit.h"

namespace quarnel {

struct ControlRow {
    platform::ControlKind kind;
    int id;  // kNumberedCaption: numbered from the table's first free id
    platform::Rect rect;
    int anchors = platform::kAnchorTopLeft;
    const char* text = "";
    const char* name = nullptr;  // what a screen reader reads where no caption says it
    int page = -1;               // page of the window's page control; -1: on the window
    int image = -1;
    bool group_start = false;
    const char* tool_tip = nullptr;
};

// The id of a label or frame that nothing addresses later.
inline constexpr int kNumberedCaption = 0;

// Creates the rows' controls on `window`; rows on a page go onto the page
// control `tabs`, numbered captions take ids from `first_caption_id` on.
void CreateControls(int window, std::span<const ControlRow> rows, int tabs = -1,
                    int first_caption_id = -1);

}  // namespace quarnel
