/*
 * Builds a window's controls from a ControlRow table with the platform toolkit: one create call
 * per row in table order, then the row's optional accessible name and tool tip.
 */
#include "ui/control_table.h"

namespace quarnel {

void CreateControls(int window, std::span<const ControlRow> rows, int tabs, int first_caption_id) {
    namespace p = platform;
    int caption = first_caption_id;
    for (const ControlRow& row : rows) {
        p::ControlOptions options;
        options.kind = row.kind;
        // A numbered caption takes the next id from first_caption_id. With 500, two such rows get
        // 500 and 501; with the default -1 the row keeps id 0.
        options.id = row.id == kNumberedCaption && caption >= 0 ? caption++ : row.id;
        options.window = window;
        // Only rows on a page get the page control as parent; page -1 leaves the control directly
        // on the window.
        if (row.page >= 0) {
            options.parent_tabs = tabs;
            options.page = row.page;
        }
        options.rect = row.rect;
        options.anchors = row.anchors;
        options.text = row.text;
        options.image = row.image;
        options.group_start = row.group_start;
        p::CreateControl(options);
        if (row.name != nullptr) {
            p::SetAccessibleName(options.id, row.name);
        }
        if (row.tool_tip != nullptr) {
            p::SetToolTip(options.id, row.tool_tip);
        }
    }
}

}  // namespace quarnel
