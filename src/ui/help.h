// The help file "Quarnel.chm", opened in a CHM viewer on the page of the
// window that asked for it.
#pragma once

namespace quarnel {

// kMenuHelpMain, kMenuHelpMessage or kMenuHelpSettings open that window's
// page; any other code opens the start page.
void ShowHelp(int topic_code);

}  // namespace quarnel
