// The program's own pictures, compiled in, registered under fixed numbers.
#pragma once

namespace quarnel {

enum MainWindowImage {
    kImageTrayIdle = 112,
    kImageTrayBusy = 113,
    kImageLampOff = 114,
    kImageLampConnected = 115,
    kImageLampBusy = 116,
    kImageMenuWindow = 117,
    kImageMenuSettings = 118,
    kImageMenuQuery = 119,
    kImageMenuQuit = 120,
    // Button pictures, live as long as the main window.
    kImageRunSelected = 130,
    kImageCopyQuery = 131,
    kImageStop = 132,
    kImageRunField = 133,
    kImageProgram = 140,
};

// Loads the nine MainWindowImages 112 to 120.
void LoadMainWindowImages();
void FreeMainWindowImages();
// Loads the four button pictures and the program icon.
void LoadButtonImages();

}  // namespace quarnel
