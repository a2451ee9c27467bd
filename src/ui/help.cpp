#include "ui/help.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core/ids.h"
#include "platform/os.h"
#include "platform/toolkit.h"

namespace quarnel {

namespace {

namespace p = platform;

constexpr const char* kHelpFile = "Quarnel.chm";
// The viewers that open a page of a CHM file, in the order they are
// preferred: kchmviewer takes the page as an option, xchm inside its own
// location form.
constexpr const char* kKchmviewer = "kchmviewer";
constexpr const char* kXchm = "xchm";

// The page inside the help file, "/" separated as a CHM names it; empty for
// the start page.
std::string HelpTopic(int topic_code) {
    switch (topic_code) {
        case kMenuHelpMain:
            return "files/quarnel-window-main.htm";
        case kMenuHelpMessage:
            return "files/quarnel-window-message.htm";
        case kMenuHelpSettings:
            return "files/quarnel-window-settings.htm";
        default:
            return "";
    }
}

}  // namespace

void ShowHelp(int topic_code) {
    const std::string topic = HelpTopic(topic_code);
    const std::string file = p::FindDataFile(kHelpFile);
    if (!p::FileExists(file)) {
        p::ShowMessageBox(p::MessageIcon::Error, p::MessageButtons::Ok,
                          "Die Hilfedatei Quarnel.chm kannn nicht gefunden werden!");
        return;
    }
    // Looked up at each use, so a viewer installed meanwhile is found.
    const std::string viewer = p::FindProgram({kKchmviewer, kXchm});
    if (viewer.empty()) {
        return;
    }
    // The viewer may change its folder; it gets the file by its full path.
    const std::string path = std::filesystem::absolute(file).string();
    std::vector<std::string> args;
    if (topic.empty()) {
        args = {path};
    } else if (std::filesystem::path(viewer).filename() == kKchmviewer) {
        args = {"-showPage", topic, path};
    } else {
        args = {"file:" + path + "#xchm:/" + topic};
    }
    p::StartDetached(viewer, args);
}

}  // namespace quarnel
