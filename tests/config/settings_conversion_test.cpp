// The conversion of a version-1 settings file at start-up.
#include <string>
#include <vector>

#include "platform/os.h"
#include "support/program.h"

namespace quarnel::testing {
namespace {

// Dialog text that marks a completed conversion. The first test expects it to be absent while the
// size limit holds, and the second test expects it to appear.
const char* const kConverted =
    "Das Dateiformat für die Programmeinstellungen hat sich geändert!\n"
    "Die Datei 'Quarnel.ini' wurde automatisch konvertiert.";
// Dialog text for a settings file that cannot be written. Under the size limit it appears in place
// of the conversion message.
const char* const kNotWritten = "Die Datei 'Quarnel.ini' kann nicht geschrieben werden!";

using SettingsConversionTest = ProgramTest;

TEST_F(SettingsConversionTest, FullDiskLeavesTheOldFileAndReportsNoConversion) {
    const std::string old_file =
        "[Ini-Version]\r\nIni-Version = 1\r\n[Database]\r\nDBName = QuarnelTest\r\n"
        "[Selection0]\r\nDescription = Alt\r\n";
    WriteBytes("Quarnel.ini", old_file);
    {
        // Room for the backup, not for the converted file.
        FileSizeLimit limit(400);
        // Start must still reach Run: a conversion that cannot be written is reported, and the
        // program goes on.
        ASSERT_EQ(Start(), StartOutcome::Run);
    }
    // The old file is left byte for byte. The backup, about 120 bytes, fit under the 400-byte
    // limit and holds the same bytes.
    EXPECT_EQ(ReadBytes("Quarnel.ini"), old_file);
    EXPECT_EQ(ReadBytes("Quarnel_ini.bak"), old_file);
    EXPECT_TRUE(dialogs.Saw(kNotWritten));
    EXPECT_FALSE(dialogs.Saw(kConverted));
    EXPECT_EQ(platform::ListFiles(".", "Quarnel*"),
              (std::vector<std::string>{"Quarnel.ini", "Quarnel_ini.bak"}));
    // Hidden names are listed separately, so that no temporary copy of the conversion is left
    // behind.
    EXPECT_EQ(platform::ListFiles(".", ".*"), std::vector<std::string>{});
    Stop();

    // With room again, the next start converts.
    dialogs.requests.clear();
    // Without the limit, the same version-1 file is converted on the next start.
    ASSERT_EQ(Start(), StartOutcome::Run);
    EXPECT_TRUE(dialogs.Saw(kConverted));
    EXPECT_NE(ReadBytes("Quarnel.ini").find("Ini-Version = 2\r\n"), std::string::npos);
}

// A file with the UTF-8 mark and non-ASCII texts comes through conversion with every byte kept,
// and so does its backup.
TEST_F(SettingsConversionTest, Utf8FileKeepsEveryCharacter) {
    const std::string old_file =
        "\xEF\xBB\xBF\r\n[Ini-Version]\r\nIni-Version = 1\r\n[Database]\r\n"
        "DBName = QuarnelTest\r\n[Selection0]\r\nDescription = Umsatz in € (Köln)\r\n"
        "Wherestring = name = 'Müller'\r\n";
    WriteBytes("Quarnel.ini", old_file);
    ASSERT_EQ(Start(), StartOutcome::Run);
    EXPECT_TRUE(dialogs.Saw(kConverted));
    const std::string converted = ReadBytes("Quarnel.ini");
    EXPECT_NE(converted.find("Description = Umsatz in € (Köln)\r\n"), std::string::npos);
    EXPECT_NE(converted.find("Wherestring = name = 'Müller'\r\n"), std::string::npos);
    EXPECT_EQ(ReadBytes("Quarnel_ini.bak"), old_file);
}

}  // namespace
}  // namespace quarnel::testing
