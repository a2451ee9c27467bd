/*
 * Checks ReadResultFile and the checksum it keeps for each row. Files written by WriteResultFile
 * from SQLite queries read back with their values, names and NULLs whole. Hand-made, cut, damaged
 * and random bytes are read as far as they go, with counts kept within the file's bytes. In each
 * row the first value becomes the key and the rest become the values, and ComputedChecksum covers
 * the values only. The tests use the fixture's Write and Read: Read leaves the rows in `results`,
 * and the recorder keeps the read phase's report calls.
 */
#include "db/result_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/result_fixture.h"

namespace quarnel::testing {
namespace {

namespace p = platform;

using Texts = std::vector<std::string>;

// Cycles through 'a' to 'w', so a long text is not a single repeated byte.
std::string Pattern(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(static_cast<char>('a' + i % 23));
    }
    return text;
}

// A SQL string literal, quotes doubled.
std::string Literal(const std::string& text) {
    // Each single quote inside the text is doubled, so a value holding quotes stays one SQL
    // literal.
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    }
    return quoted + "'";
}

class ResultSetTest : public ResultFileFixture {
protected:
    // The key first, then the values: the order of the row's lines in the file.
    Texts RowTexts(std::size_t index) const {
        const ResultRow& row = results.rows.at(index);
        Texts texts{row.key};
        texts.insert(texts.end(), row.values.begin(), row.values.end());
        return texts;
    }
};

// The checksum covers the values joined with no separator, so {"ab", "c"} equals {"abc"} and
// {"12", "3"} equals {"1", "23"}. No values, or only empty ones, give 0.
TEST(ComputedChecksumTest, CrcOfTheJoinedValues) {
    EXPECT_EQ(ComputedChecksumOf({"ab", "c"}), 891568578);
    EXPECT_EQ(ComputedChecksumOf({"abc"}), 891568578);
    EXPECT_EQ(ComputedChecksumOf({"12", "3"}), ComputedChecksumOf({"1", "23"}));
    EXPECT_NE(ComputedChecksumOf({"12", "3"}), ComputedChecksumOf({"12", "4"}));
    EXPECT_EQ(ComputedChecksumOf({}), 0);
    EXPECT_EQ(ComputedChecksumOf({"", ""}), 0);
    // The high bit makes the stored number negative.
    EXPECT_EQ(ComputedChecksumOf({"a"}), static_cast<std::int32_t>(0xE8B7BE43u));
}

// Values include a text of more than two 4096-byte blocks, empty strings, LF, CRLF, a lone CR, raw
// escape bytes and non-ASCII letters. The NULL column n comes back as "".
TEST_F(ResultSetTest, ValuesArriveExactlyAsTheDriverGaveThem) {
    Connect("CREATE TABLE t(k INTEGER);");
    const std::string esc(1, '\x1B');
    const Texts values = {
        Pattern(4096 * 2 + 17),  "",         "", "zwei\nZeilen", "drei\r\nZeilen\r", "\r",
        "mit" + esc + "n" + esc, "Straße 7",
    };
    std::string sql = "SELECT 'Schlüssel' AS k, NULL AS n";
    for (std::size_t i = 0; i < values.size(); ++i) {
        sql += ", " + Literal(values[i]) + " AS v" + std::to_string(i);
    }
    ASSERT_EQ(Write(sql), 1);
    EXPECT_EQ(Read(), 1);
    // The key column and n come on top of the listed values.
    ASSERT_EQ(results.ColumnCount, static_cast<int>(values.size()) + 2);
    EXPECT_EQ(results.ResultColumnNames[1], "n");
    Texts expected{"Schlüssel", ""};
    expected.insert(expected.end(), values.begin(), values.end());
    EXPECT_EQ(RowTexts(0), expected);
    const ResultRow& row = results.rows[0];
    EXPECT_EQ(row.ComputedChecksum, ComputedChecksumOf(row.values));
    EXPECT_NE(row.ComputedChecksum, 0);
    EXPECT_EQ(row.VisibleTill, UnlimitedVisibleTill);
    EXPECT_EQ(row.PropertiesChanged, 0);
}

// 300 columns, the first with a name of 4095 bytes. Column 0 becomes the key, so a row holds 299
// values.
TEST_F(ResultSetTest, WideResultsAndLongNamesArriveWhole) {
    Connect("CREATE TABLE t(k INTEGER);");
    const std::string long_name = Pattern(4095);
    std::string sql = "SELECT 0 AS \"" + long_name + "\"";
    for (int column = 1; column < 300; ++column) {
        sql += ", " + std::to_string(column) + " AS c" + std::to_string(column);
    }
    ASSERT_EQ(Write(sql), 1);
    ASSERT_EQ(Read(), 1);
    ASSERT_EQ(results.ColumnCount, 300);
    EXPECT_EQ(results.ResultColumnNames[0], long_name);
    EXPECT_EQ(results.ResultColumnNames[299], "c299");
    ASSERT_EQ(results.rows[0].values.size(), 299u);
    EXPECT_EQ(results.rows[0].key, "0");
    EXPECT_EQ(results.rows[0].values[298], "299");
}

// The error form reads as one row whose key is the message and which has no values, so its
// checksum is that of nothing: 0.
TEST_F(ResultSetTest, ErrorFormReadsAsOneRowUnderFehler) {
    Connect("CREATE TABLE t(k INTEGER);");
    ASSERT_EQ(Write("SELECT nichts FROM gibtsnicht"), 0);
    EXPECT_EQ(Read(), 1);
    EXPECT_EQ(results.ColumnCount, 1);
    EXPECT_EQ(results.ResultColumnNames, Texts{"Fehler!"});
    EXPECT_EQ(RowTexts(0), Texts{LastDatabaseError()});
    EXPECT_EQ(results.rows[0].ComputedChecksum, 0);
}

// The file is made by hand. Row 1's key "2" is left out: its values "12" and "3" give the checksum
// of {"1", "23"}. Row 2's empty values give 0.
TEST_F(ResultSetTest, KeyIsNotPartOfTheChecksum) {
    WriteBytes(path, ResultFileBytes(3, 3,
                                     {"k", "a", "b",   //
                                      "1", "ab", "c",  //
                                      "2", "12", "3",  //
                                      "3", "", ""}));
    ASSERT_EQ(Read(), 3);
    EXPECT_EQ(results.rows[0].ComputedChecksum, 891568578);
    EXPECT_EQ(results.rows[1].ComputedChecksum, ComputedChecksumOf({"1", "23"}));
    EXPECT_EQ(results.rows[2].ComputedChecksum, 0);
}

// The bytes to read, and the column count and rows the reader should give back for them.
struct DamagedCase {
    const char* what;
    std::string bytes;
    int columns;
    std::vector<Texts> rows;
};

TEST_F(ResultSetTest, HandMadeAndDamagedFilesReadAsFarAsTheyGo) {
    // Every case but the last two announces 5 rows of 2 columns.
    const std::string header = Int32Bytes(5) + Int32Bytes(2);
    // The cases as read: no bytes or a cut row count give 0 columns. An unterminated last name
    // still counts. Missing rows end the read, and a missing value reads as "". CR, LF and NUL
    // each end a line. ESC r, n, 0 and e become CR, LF, NUL and ESC, while an unknown escape or a
    // trailing ESC stays as it is. A negative count gives 0 columns, and a count beyond the file
    // is cut to the 6 bytes after the header.
    const DamagedCase cases[] = {
        {"empty", "", 0, {}},
        {"cut in the row count", "\x05\x00", 0, {}},
        {"cut in the names", header + "k\r\nv", 2, {}},
        {"fewer rows than announced, the last cut short",
         header + "k\r\nv\r\n1\r\neins\r\n2\r\n",
         2,
         {{"1", "eins"}, {"2", ""}}},
        {"lines ended by CR, LF and NUL",
         header + std::string("k\rv\n1\0a\r\n", 9),
         2,
         {{"1", "a"}}},
        {"every escape the writer makes",
         header + "k\r\nv\r\n1\r\n\x1Br\x1Bn\x1B"
                  "0\x1B"
                  "e\r\n",
         2,
         {{"1", std::string("\r\n\0\x1B", 4)}}},
        {"an escape the writer would not make",
         header + "k\r\nv\r\n1\r\nx\x1Bq\x1B",
         2,
         {{"1", "x\x1Bq\x1B"}}},
        {"a negative column count", Int32Bytes(1) + Int32Bytes(-3) + "k\r\n", 0, {}},
        {"more columns than bytes", Int32Bytes(1) + Int32Bytes(0x7FFFFFFF) + "k\r\nv\r\n", 6, {}},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, c.bytes);
        EXPECT_EQ(Read(), static_cast<int>(c.rows.size()));
        EXPECT_EQ(results.ColumnCount, c.columns);
        EXPECT_EQ(results.ResultColumnNames.size(), static_cast<std::size_t>(c.columns));
        // Bounded by both sizes, so a short result fails the size check above instead of indexing
        // past its end.
        for (std::size_t row = 0; row < c.rows.size() && row < results.rows.size(); ++row) {
            EXPECT_EQ(RowTexts(row), c.rows[row]);
        }
    }
}

// The fixed seed makes the same 50 files every run.
TEST_F(ResultSetTest, RandomBytesReadWithoutHarm) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 50; ++round) {
        std::string bytes(random() % 4000, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random() % 256);
        }
        // Bytes 4 to 7 are the column count; the row count is left random.
        if (round % 2 == 0 && bytes.size() >= 8) {
            // A small column count lets the rows be read too.
            bytes.replace(4, 4, Int32Bytes(static_cast<std::int32_t>(random() % 7)));
        }
        WriteBytes(path, bytes);
        const int rows = Read();
        EXPECT_GE(rows, 0);
        EXPECT_EQ(results.rows.size(), static_cast<std::size_t>(rows));
        // However large the stored column count, the reader never claims more columns than the
        // file has bytes.
        EXPECT_LE(static_cast<std::size_t>(results.ColumnCount), bytes.size());
    }
}

// A path in a missing folder gives nullopt. The message text is only returned, and no dialog is
// asked for.
TEST_F(ResultSetTest, FileThatCannotBeOpenedReadsNothing) {
    path = (dir / "fehlt" / "Quarnel-1.tmp").string();
    EXPECT_EQ(ReadResultFile(path), std::nullopt);
    EXPECT_EQ(ResultFileOpenFailedText(path),
              "Die temporäre Ergebnisdatei '" + path + "' konnte nicht geöffnet werden!");
    EXPECT_TRUE(dialogs.requests.empty());
}

// A file that was read once and then removed is created again as an empty file, which reads as 0
// rows and 0 columns.
TEST_F(ResultSetTest, AbsentFileIsCreatedAndReadsEmpty) {
    WriteBytes(path, ResultFileBytes(1, 1, {"k", "alt"}));
    ASSERT_EQ(Read(), 1);
    std::filesystem::remove(path);
    EXPECT_EQ(Read(), 0);
    EXPECT_TRUE(results.rows.empty());
    EXPECT_EQ(results.ColumnCount, 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(dialogs.requests.empty());
}

// 1000 rows are announced in the header. Progress is reported at 200, 300 and so on up to 900,
// each against that 1000, with none at 100 or at the end.
TEST_F(ResultSetTest, ProgressTellsTheShareOfTheAnnouncedRows) {
    Texts lines{"k"};
    for (int row = 0; row < 1000; ++row) {
        lines.push_back(std::to_string(row));
    }
    WriteBytes(path, ResultFileBytes(1000, 1, lines));
    ASSERT_EQ(Read(), 1000);
    Texts expected{"started read"};
    for (int row = 200; row < 1000; row += 100) {
        expected.push_back("progress read " + std::to_string(row) + "/1000");
    }
    expected.push_back("ended read");
    EXPECT_EQ(recorder.calls, expected);
}

// With stop true, the read ends after its first row; with stop false, the same file reads whole.
TEST_F(ResultSetTest, StopKeepsTheRowsReadSoFar) {
    Texts lines{"k"};
    for (int row = 0; row < 1000; ++row) {
        lines.push_back(std::to_string(row));
    }
    WriteBytes(path, ResultFileBytes(1000, 1, lines));
    // Asked after every row: the first one is read.
    recorder.stop = [](RunPhase) { return true; };
    EXPECT_EQ(Read(), 1);
    EXPECT_EQ(RowTexts(0), Texts{"0"});
    recorder.stop = [](RunPhase) { return false; };
    EXPECT_EQ(Read(), 1000);
}

}  // namespace
}  // namespace quarnel::testing
