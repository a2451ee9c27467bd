/*
 * Turns the outcomes that the settings and plug-in layers return into message boxes. A missing
 * settings file, a file that cannot be written and a plug-in that was not called each get an error
 * box. A missing backup gets a warning. SaveWindowPlaces saves the window geometry and, when
 * asked, confirms the save.
 */
#include "ui/report_boxes.h"

#include <optional>

#include "platform/toolkit.h"

namespace quarnel {

namespace {

namespace p = platform;

constexpr const char* kGeometrySavedText = "Fenstergröße wurde gespeichert";

void ShowError(const std::string& text) {
    p::ShowMessageBox(p::MessageIcon::Error, p::MessageButtons::Ok, text);
}

}  // namespace

void ReportSettingsLoad(const SettingsLoad& load) {
    if (!load.found) {
        ShowError(load.text);
    }
}

bool ReportSettingsSave(const SettingsSave& save) {
    // Only Saved counts as success. NoBackup warns, and NotWritable falls through to the error box
    // below. Both return false.
    switch (save.outcome) {
        case SaveOutcome::Saved:
            return true;
        case SaveOutcome::NoBackup:
            p::ShowMessageBox(p::MessageIcon::Warning, p::MessageButtons::Ok, save.text);
            return false;
        case SaveOutcome::NotWritable:
            break;
    }
    ShowError(save.text);
    return false;
}

bool SaveWindowPlaces(bool confirm) {
    // A minimized window's geometry is not the one to restore.
    std::optional<p::Rect> main_window;
    if (p::IsWindowOpen(p::kMainWindow) && !p::IsWindowMinimized(p::kMainWindow)) {
        main_window = p::WindowGeometry(p::kMainWindow);
    }
    // A failed save has already shown its box, so no confirmation follows.
    if (!ReportSettingsSave(SaveWindowGeometry(main_window))) {
        return false;
    }
    if (confirm) {
        p::ShowMessageBox(p::MessageIcon::Information, p::MessageButtons::Ok, kGeometrySavedText);
    }
    return true;
}

void ShowFileNotWritable(const std::string& file_name) {
    ShowError(FileNotWritableText(file_name));
}

void ReportPluginCall(const PluginCall& call) {
    if (!call.called) {
        ShowError(call.error);
    }
}

}  // namespace quarnel
