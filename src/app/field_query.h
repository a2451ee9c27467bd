// The free SQL of the main window's query field: run it into the result
// list, or fill the field with the selected stored query.
#pragma once

namespace quarnel {

void RunFieldQuery();
void CopyQueryToField();

}  // namespace quarnel
