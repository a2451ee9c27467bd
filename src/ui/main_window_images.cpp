/*
 * Keeps the program's pictures as XPM text compiled into the binary and registers them with the
 * toolkit under image numbers that the rest of the interface uses. Two tables pair each number
 * with its XPM array and, for pictures that stand alone, an accessible name; the load and free
 * functions walk these tables in order. CreateMainWindow calls LoadButtonImages before the buttons
 * that show these pictures are created, and LoadButtonImages also sets the program icon.
 * LoadProgramIcon loads its picture at most once and can run by itself before any window exists.
 */
#include "ui/main_window_images.h"

#include "platform/toolkit.h"

namespace quarnel {

namespace {

// The pictures are small enough to keep as XPM text in the binary.
// clang-format off
const char* const kTrayIdleXpm[] = {
    "16 16 5 1",
    ". c None",
    "k c #202020",
    "g c #9a9a9a",
    "l c #d0d0d0",
    "a c #20c020",
    "................",
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kggggggggggggk.",
    ".kgllllllllllgk.",
    ".kgllllllllllgk.",
    ".kgllllllllllgk.",
    ".kggggggggggggk.",
    ".kggggggggaaagk.",
    ".kggggggggaaagk.",
    ".kggggggggggggk.",
    ".kkkkkkkkkkkkkk.",
    ".....gggggg.....",
    ".....kkkkkk.....",
    "................",
    "................"
};

// Shares every pixel row with the idle tray picture; only the palette line for "a" differs, so the
// tray shows the busy state by colour alone.
const char* const kTrayBusyXpm[] = {
    "16 16 5 1",
    ". c None",
    "k c #202020",
    "g c #9a9a9a",
    "l c #d0d0d0",
    "a c #e02020",
    "................",
    "................",
    ".kkkkkkkkkkkkkk.",
    ".kggggggggggggk.",
    ".kgllllllllllgk.",
    ".kgllllllllllgk.",
    ".kgllllllllllgk.",
    ".kggggggggggggk.",
    ".kggggggggaaagk.",
    ".kggggggggaaagk.",
    ".kggggggggggggk.",
    ".kkkkkkkkkkkkkk.",
    ".....gggggg.....",
    ".....kkkkkk.....",
    "................",
    "................"
};

// The three lamp pictures share their pixel rows and differ only in their palettes, so the status
// bar lamp changes by colour; kMainWindowImages gives each a name for screen readers.
const char* const kLampOffXpm[] = {
    "16 16 4 1",
    ". c None",
    "k c #101010",
    "c c #202020",
    "h c #707070",
    "................",
    ".......kk.......",
    "....kkkcckkk....",
    "...kkcccccckk...",
    "..kkchhccccckk..",
    "..kchhhhccccck..",
    "..kchhhhccccck..",
    ".kccchhccccccck.",
    ".kcccccccccccck.",
    "..kcccccccccck..",
    "..kcccccccccck..",
    "..kkcccccccckk..",
    "...kkcccccckk...",
    "....kkkcckkk....",
    ".......kk.......",
    "................"
};

// Registered as kImageLampConnected and named "Verbunden".
const char* const kLampConnectedXpm[] = {
    "16 16 4 1",
    ". c None",
    "k c #101010",
    "c c #10b010",
    "h c #a0ffa0",
    "................",
    ".......kk.......",
    "....kkkcckkk....",
    "...kkcccccckk...",
    "..kkchhccccckk..",
    "..kchhhhccccck..",
    "..kchhhhccccck..",
    ".kccchhccccccck.",
    ".kcccccccccccck.",
    "..kcccccccccck..",
    "..kcccccccccck..",
    "..kkcccccccckk..",
    "...kkcccccckk...",
    "....kkkcckkk....",
    ".......kk.......",
    "................"
};

// Registered as kImageLampBusy and named "Beschäftigt".
const char* const kLampBusyXpm[] = {
    "16 16 4 1",
    ". c None",
    "k c #101010",
    "c c #d01010",
    "h c #ffa0a0",
    "................",
    ".......kk.......",
    "....kkkcckkk....",
    "...kkcccccckk...",
    "..kkchhccccckk..",
    "..kchhhhccccck..",
    "..kchhhhccccck..",
    ".kccchhccccccck.",
    ".kcccccccccccck.",
    "..kcccccccccck..",
    "..kcccccccccck..",
    "..kkcccccccckk..",
    "...kkcccccckk...",
    "....kkkcckkk....",
    ".......kk.......",
    "................"
};

// The four menu pictures are 13 by 13, as their header lines say; in XPM the header gives width,
// height, colour count and characters per pixel, then come one line per colour and one string per
// pixel row.
const char* const kMenuWindowXpm[] = {
    "13 13 4 1",
    ". c None",
    "k c #202020",
    "b c #2050c0",
    "w c #ffffff",
    ".............",
    ".kkkkkkkkkkk.",
    ".kbbbbbbbbbk.",
    ".kbbbbbbbbbk.",
    ".kwwwwwwwwwk.",
    ".kwwwwwwwwwk.",
    ".kwwwwwwwwwk.",
    ".kwwwwwwwwwk.",
    ".kwwwwwwwwwk.",
    ".kwwwwwwwwwk.",
    ".kwwwwwwwwwk.",
    ".kkkkkkkkkkk.",
    "............."
};

// Registered as kImageMenuSettings without a name.
const char* const kMenuSettingsXpm[] = {
    "13 13 4 1",
    ". c None",
    "k c #303030",
    "g c #808080",
    "w c #ffffff",
    ".............",
    "......k......",
    "..kk.kgk.kk..",
    "..kgkgggkgk..",
    "...kgggggk...",
    "..kggwwwggk..",
    ".kgggwwwgggk.",
    "..kggwwwggk..",
    "...kgggggk...",
    "..kgkgggkgk..",
    "..kk.kgk.kk..",
    "......k......",
    "............."
};

// Registered as kImageMenuQuery without a name.
const char* const kMenuQueryXpm[] = {
    "13 13 4 1",
    ". c None",
    "k c #202020",
    "c c #a8d8ff",
    "b c #6b4a1e",
    ".............",
    "....kkk......",
    "..kkccckk....",
    "..kccccck....",
    ".kccccccck...",
    ".kccccccck...",
    ".kccccccck...",
    "..kccccck....",
    "..kkccckkb...",
    "....kkk.bbb..",
    ".........bbb.",
    "..........bbb",
    "...........bb"
};

// Registered as kImageMenuQuit; its palette has three colours, so the header says 3.
const char* const kMenuQuitXpm[] = {
    "13 13 3 1",
    ". c None",
    "r c #d01010",
    "d c #800000",
    ".............",
    ".rd.......dr.",
    ".drd.....drd.",
    "..drd...drd..",
    "...drd.drd...",
    "....drdrd....",
    ".....drd.....",
    "....drdrd....",
    "...drd.drd...",
    "..drd...drd..",
    ".drd.....drd.",
    ".rd.......dr.",
    "............."
};

// The 24 by 24 picture of the main window's run-selected button, whose 27 by 27 rectangle in the
// control table leaves a border around it.
const char* const kRunSelectedXpm[] = {
    "24 24 3 1",
    ". c None",
    "k c #0f5a0f",
    "g c #28b428",
    "........................",
    "........................",
    "........................",
    "......k.................",
    "......kk................",
    "......kgkk..............",
    "......kggkk.............",
    "......kggggkk...........",
    "......kgggggkk..........",
    "......kgggggggkk........",
    "......kggggggggkk.......",
    "......kggggggggggkk.....",
    "......kggggggggggkk.....",
    "......kggggggggkk.......",
    "......kgggggggkk........",
    "......kgggggkk..........",
    "......kggggkk...........",
    "......kggkk.............",
    "......kgkk..............",
    "......kk................",
    "......k.................",
    "........................",
    "........................",
    "........................"
};

// The picture of the copy-query button, registered as kImageCopyQuery.
const char* const kCopyQueryXpm[] = {
    "24 24 4 1",
    ". c None",
    "k c #303030",
    "w c #ffffff",
    "b c #4070d0",
    "........................",
    "........................",
    "...kkkkkkkkkkk..........",
    "...kwwwwwwwwwk..........",
    "...kwwwwwwwwwk..........",
    "...kwbbbbbbbwk..........",
    "...kwwwwwwwwwk..........",
    "...kwwwwwwwwwk..........",
    "...kwbbbbbkkkkkkkkkkk...",
    "...kwwwwwwkwwwwwwwwwk...",
    "...kwwwwwwkwwwwwwwwwk...",
    "...kwbbbbbkwbbbbbbbwk...",
    "...kwwwwwwkwwwwwwwwwk...",
    "...kwwwwwwkwwwwwwwwwk...",
    "...kwbbbbbkwbbbbbbbwk...",
    "...kkkkkkkkwwwwwwwwwk...",
    "..........kwwwwwwwwwk...",
    "..........kwbbbbbbbwk...",
    "..........kwwwwwwwwwk...",
    "..........kwwwwwwwwwk...",
    "..........kwbbbbbbbwk...",
    "..........kkkkkkkkkkk...",
    "........................",
    "........................"
};

// The picture of the stop button, registered as kImageStop.
const char* const kStopXpm[] = {
    "24 24 4 1",
    ". c None",
    "k c #600000",
    "r c #e02020",
    "w c #ffffff",
    "........................",
    "........................",
    "........................",
    "........................",
    "....kkkkkkkkkkkkkkkk....",
    "....krrrrrrrrrrrrrrk....",
    "....krrrrrrrrrrrrrrk....",
    "....krrrrrrrrrrrrrrk....",
    "....krrrrrrrrrrrrrrk....",
    "....krrrrrrrrrrrrrrk....",
    "....krrwwwwwwwwwwrrk....",
    "....krrwwwwwwwwwwrrk....",
    "....krrwwwwwwwwwwrrk....",
    "....krrwwwwwwwwwwrrk....",
    "....krrrrrrrrrrrrrrk....",
    "....krrrrrrrrrrrrrrk....",
    "....krrrrrrrrrrrrrrk....",
    "....krrrrrrrrrrrrrrk....",
    "....krrrrrrrrrrrrrrk....",
    "....kkkkkkkkkkkkkkkk....",
    "........................",
    "........................",
    "........................",
    "........................"
};

// The run-field button's picture is 16 by 16, smaller than the other three button pictures, though
// its button has the same 27 by 27 rectangle.
const char* const kRunFieldXpm[] = {
    "16 16 4 1",
    ". c None",
    "k c #0f5a0f",
    "g c #28b428",
    "l c #404040",
    "................",
    "................",
    "llllll.k........",
    ".......kk.......",
    ".......kgk......",
    "llllll.kggkk....",
    ".......kgggkk...",
    ".......kgggggk..",
    "llllll.kggggggkk",
    ".......kgggggk..",
    ".......kgggkk...",
    "llllll.kggkk....",
    ".......kgk......",
    ".......kk.......",
    "llllll.k........",
    "................"
};

// The 32 by 32 program icon; only LoadProgramIcon registers it, as kImageProgram.
const char* const kProgramXpm[] = {
    "32 32 6 1",
    ". c None",
    "k c #202020",
    "g c #9a9a9a",
    "l c #d8e8ff",
    "a c #20b020",
    "r c #f0f0f0",
    "................................",
    "................................",
    "................................",
    ".kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk.",
    ".kggggggggggggggggggggggggggggk.",
    ".kggggggggggggggggggggggggggggk.",
    ".kggllllllllglllllllglllllllggk.",
    ".kggllllllllglllllllglllllllggk.",
    ".kggllllllllglllllllglllllllggk.",
    ".kggggggggggggggggggggggggggggk.",
    ".kggllllllllglllllllglllllllggk.",
    ".kggllllllllglllllllglllllllggk.",
    ".kggllllllllglllllllglllllllggk.",
    ".kggggggggggggggggggggggggggggk.",
    ".kggllllllllglllllllglllllllggk.",
    ".kggllllllllglllllllglllllllggk.",
    ".kggllllllllglllllllglllllllggk.",
    ".kggggggggggggggggggggggggggggk.",
    ".kggggggggggggggggggggggggggggk.",
    ".kggggggggggggggggggggggaaaaggk.",
    ".kggggggggggggggggggggggaaaaggk.",
    ".kggggggggggggggggggggggggggggk.",
    ".kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk.",
    "...........gggggggggg...........",
    "...........gggggggggg...........",
    "...........gggggggggg...........",
    "...........kkkkkkkkkk...........",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................"
};

// clang-format on

struct ImageEntry {
    // The number the picture is registered and later freed under.
    int number;
    // The XPM array's first string; the arrays are static, so the pointer stays valid for the
    // program's life.
    const char* const* xpm;
    // Entries that give no name take this default.
    const char* name = "";  // read by a screen reader where the picture stands alone
};

// The lamps stand alone in the status bar and are read by the state they show.
constexpr ImageEntry kMainWindowImages[] = {
    {kImageTrayIdle, kTrayIdleXpm},
    {kImageTrayBusy, kTrayBusyXpm},
    {kImageLampOff, kLampOffXpm, "Nicht verbunden"},
    {kImageLampConnected, kLampConnectedXpm, "Verbunden"},
    {kImageLampBusy, kLampBusyXpm, "Beschäftigt"},
    {kImageMenuWindow, kMenuWindowXpm},
    {kImageMenuSettings, kMenuSettingsXpm},
    {kImageMenuQuery, kMenuQueryXpm},
    {kImageMenuQuit, kMenuQuitXpm},
};

// Loaded without names: each button carries its own accessible name in the main window's control
// table.
constexpr ImageEntry kButtonImages[] = {
    {kImageRunSelected, kRunSelectedXpm},
    {kImageCopyQuery, kCopyQueryXpm},
    {kImageStop, kStopXpm},
    {kImageRunField, kRunFieldXpm},
};

}  // namespace

// Registers each picture of kMainWindowImages under its number, passing its name along.
void LoadMainWindowImages() {
    for (const auto& image : kMainWindowImages) {
        platform::LoadImageXpm(image.number, image.xpm, image.name);
    }
}

// Frees only the pictures of kMainWindowImages; the button pictures and the program icon stay
// registered.
void FreeMainWindowImages() {
    for (const auto& image : kMainWindowImages) {
        platform::FreeImage(image.number);
    }
}

// Registers the four button pictures, then makes sure the program icon is loaded and set.
void LoadButtonImages() {
    for (const auto& image : kButtonImages) {
        platform::LoadImageXpm(image.number, image.xpm);
    }
    LoadProgramIcon();
}

// Can run before any window and again through LoadButtonImages; the ImageLoaded check keeps the
// picture from being loaded twice, while the icon is set on every call.
void LoadProgramIcon() {
    if (!platform::ImageLoaded(kImageProgram)) {
        platform::LoadImageXpm(kImageProgram, kProgramXpm);
    }
    platform::SetProgramIcon(kImageProgram);
}

}  // namespace quarnel
