/*
 * Checks how SetStatusLine fills the three parts of the main window's status bar, using a window
 * the fixture opens fresh for each test and releases after it. The tests read back what the
 * platform layer recorded for each part: its text, its right edge and its icon. Together they pin
 * down the padding each part gets, how the part edges follow the identity text and the window
 * width, that a closed window is left untouched, and how over-long text is cut.
 */
#include <string>

#include "core/status_line.h"
#include "platform/toolkit.h"
#include "support/workspace.h"
#include "ui/main_window_images.h"

namespace quarnel::testing {
namespace {

namespace p = platform;

class StatusLineTest : public Workspace {
protected:
    void SetUp() override {
        Workspace::SetUp();
        EnsureToolkit();
        p::WindowOptions options;
        options.title = "Quarnel";
        options.geometry = {0, 0, 400, 180};
        options.menu_bar = true;
        options.status_parts = 3;
        ASSERT_TRUE(p::OpenWindow(p::kMainWindow, options));
    }
    void TearDown() override {
        p::ReleaseToolkit();
        Workspace::TearDown();
    }
};

TEST_F(StatusLineTest, FieldsGetTheirDecorationsAndPartEdges) {
    SetStatusLine(p::kMainWindow, 0, "Quelle     ");
    SetStatusLine(p::kMainWindow, 1, "42%");
    SetStatusLine(p::kMainWindow, 2, "Zur Datenbank verbunden");

    EXPECT_EQ(p::StatusText(p::kMainWindow, 0), "Quelle     ");
    EXPECT_EQ(p::StatusText(p::kMainWindow, 1), "42% ");
    EXPECT_EQ(p::StatusText(p::kMainWindow, 2), " Zur Datenbank verbunden");
    const int edge0 = p::MeasureText("Quelle     ");
    // The identity part is exactly as wide as its text, the middle part adds a fixed 60, and the
    // message part ends 18 short of the window width: here edge0, edge0 + 60 and 382.
    EXPECT_EQ(p::StatusParts(p::kMainWindow), (std::vector<int>{edge0, edge0 + 60, 400 - 18}));

    SetStatusLine(p::kMainWindow, 1, "");
    // An empty middle part still shows its single trailing space.
    EXPECT_EQ(p::StatusText(p::kMainWindow, 1), " ");
}

TEST_F(StatusLineTest, LongerIdentityMovesTheOtherPartsAndResizeExtendsTheMessage) {
    SetStatusLine(p::kMainWindow, 0, "A");
    SetStatusLine(p::kMainWindow, 2, "Text");
    const auto before = p::StatusParts(p::kMainWindow);
    SetStatusLine(p::kMainWindow, 0, "Eine viel längere Datenquelle     ");
    const auto after = p::StatusParts(p::kMainWindow);
    EXPECT_GT(after[0], before[0]);
    EXPECT_EQ(after[1], after[0] + 60);
    // The message part's edge depends only on the window width, so it does not move.
    EXPECT_EQ(after[2], before[2]);

    p::SimulateResize(p::kMainWindow, 650, 180);
    // The layout-only index recomputes the edges for the new width (650 - 18 = 632) and writes no
    // text, so every part keeps what it had.
    SetStatusLine(p::kMainWindow, kStatusLayoutOnly, "ignored");
    EXPECT_EQ(p::StatusParts(p::kMainWindow)[2], 650 - 18);
    EXPECT_EQ(p::StatusText(p::kMainWindow, 2), " Text");
    EXPECT_EQ(p::StatusText(p::kMainWindow, 0), "Eine viel längere Datenquelle     ");
}

TEST_F(StatusLineTest, ClosedWindowIsLeftAlone) {
    // The message window was never opened, so the call must neither open it nor write to the main
    // window.
    SetStatusLine(p::kMessageWindow, 2, "nichts");
    EXPECT_FALSE(p::IsWindowOpen(p::kMessageWindow));
    EXPECT_EQ(p::StatusText(p::kMainWindow, 2), "");
}

TEST_F(StatusLineTest, WritingTextKeepsTheIcon) {
    LoadMainWindowImages();
    p::SetStatusIcon(p::kMainWindow, 0, kImageLampConnected);
    SetStatusLine(p::kMainWindow, 0, "Quelle");
    SetStatusLine(p::kMainWindow, 2, "Text");
    EXPECT_EQ(p::StatusIcon(p::kMainWindow, 0), kImageLampConnected);
}

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

TEST_F(StatusLineTest, LongTextsAreCutBetweenCharactersAndMarked) {
    const std::size_t limit = p::kDisplayTextLimit;
    const std::string driver_error(8191, 'e');
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    // The ellipsis takes three bytes, so one byte over the limit keeps limit - 3 letters; with
    // multi-byte characters, "ab" and the ellipsis take five bytes and only whole characters fit
    // in the rest, e.g. (limit - 5) / 2 umlauts.
    const Case cases[] = {
        {"driver error", "Die Abfrage ist fehlgeschlagen: " + driver_error,
         "Die Abfrage ist fehlgeschlagen: " + driver_error},
        {"at the limit", std::string(limit, 'x'), std::string(limit, 'x')},
        {"one byte over", std::string(limit + 1, 'x'), std::string(limit - 3, 'x') + "…"},
        // The cut falls into the last byte of a two-, three- and four-byte character.
        {"two-byte", "ab" + Repeat("ä", limit), "ab" + Repeat("ä", (limit - 5) / 2) + "…"},
        {"three-byte", "ab" + Repeat("€", limit), "ab" + Repeat("€", (limit - 5) / 3) + "…"},
        {"four-byte", "ab" + Repeat("𝄞", limit), "ab" + Repeat("𝄞", (limit - 5) / 4) + "…"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        SetStatusLine(p::kMainWindow, kStatusMessage, each.text);
        EXPECT_EQ(p::StatusText(p::kMainWindow, 2), " " + each.shown);
        SetStatusLine(p::kMainWindow, kStatusIdentity, each.text);
        EXPECT_EQ(p::StatusText(p::kMainWindow, 0), each.shown);
        // The identity and message parts cut text the same way, and the cut text never exceeds the
        // limit.
        EXPECT_LE(each.shown.size(), limit);
    }
}

}  // namespace
}  // namespace quarnel::testing
