/*
 * Tests how per-record properties (deleted, notification, visibility and snooze dates, checksums)
 * are read from and written back to the key-value property store, and how calendar dates convert
 * to signed 32-bit second counts and to day texts. Each PropertyStoreTest starts with a fresh
 * workspace, reset application state, an empty result set and a test clock fixed at noon on 10
 * June 2020. Run builds rows for the given keys with the values "ab","c" and loads their stored
 * properties. Edit changes a row and marks it, Save writes the marked rows, and Store reads the
 * file's bytes back. Most tests run, edit, save, compare the stored text, then run again to see
 * what a fresh load makes of it.
 */
#include "records/property_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "config/key_value_file.h"
#include "core/app_state.h"
#include "platform/os.h"
#include "records/visibility.h"
#include "support/workspace.h"

namespace quarnel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The exact text StoreNotWritableText must give when a save is blocked; it is compared byte for
// byte.
constexpr const char* kNotWritten =
    "Die Datei 'Quarnel-Property.txt' kann nicht geschrieben werden!";

// Builds a row as a query would deliver it: visibility unlimited and the computed checksum derived
// from the values, so every row made from {"ab","c"} is stored with the same Checksum line,
// 891568578.
ResultRow Row(const std::string& key, const std::vector<std::string>& values) {
    ResultRow row;
    row.key = key;
    row.values = values;
    row.VisibleTill = UnlimitedVisibleTill;
    row.ComputedChecksum = ComputedChecksumOf(values);
    return row;
}

class PropertyStoreTest : public Workspace {
protected:
    // The pinned local time makes every comparison of VisibleTill and HiddenTill with today give
    // the same answer on every run.
    void SetUp() override {
        Workspace::SetUp();
        ResetApplicationState();
        results = ResultSet{};
        // 10.06.2020 12:00:00, well inside every date used below.
        platform::SetTestLocalTime(MakeDateValue(2020, 6, 10, 12, 0, 0));
    }
    // Restores the real clock before the workspace goes, since several tests move the test time.
    void TearDown() override {
        platform::ResetClock();
        Workspace::TearDown();
    }
    // Reads the rows with these keys as a fresh run would; returns the count.
    int Run(const std::vector<std::string>& keys) {
        // Starting from an empty ResultSet makes each call read like a new program start, with no
        // row or property kept from the call before.
        results = ResultSet{};
        for (const std::string& key : keys) {
            results.rows.push_back(Row(key, {"ab", "c"}));
        }
        return Load();
    }
    // The properties of `results` as a run loads them; returns the display count.
    int Load() {
        // The result set is moved in and the returned one replaces it, so `results` holds only
        // what the load produced.
        results = LoadRecordProperties(std::move(results));
        // The count is taken with the application's ShowHiddenRecords setting passed as a flag.
        return DisplayCount(results.rows, App().ShowHiddenRecords != 0);
    }
    bool Save() { return SaveRecordProperties(results.rows); }
    // at() throws on an index past the rows, so a wrong index fails the test rather than reaching
    // another row.
    ResultRow& At(std::size_t index) { return results.rows.at(index); }

    // The rows of the current run, shared by Run, Load, Save, At and Edit.
    ResultSet results;
    // Marks a row as the message window does on an edit.
    void Edit(std::size_t index, void (*change)(ResultRow&)) {
        // The change comes first and the flag after; Save looks for PropertiesChanged equal to 1,
        // and a value of 2 is not saved.
        change(At(index));
        At(index).PropertiesChanged = 1;
    }
    // Raw bytes, so line ends, key order and untouched lines can be compared exactly.
    std::string Store() const { return ReadBytes(kPropertyStoreName); }
};

// MakeDateValue counts seconds since 01.01.1970 and gives -1 for any field out of range, a day the
// month lacks, or a moment before 1970 or past 2147483647. Example: 05.03.2010 is 14610 days for
// 1970 to 2009 plus 63 days of 2010, so 14673 * 86400 = 1267747200.
TEST(DateValueTest, CalendarDatesOnly) {
    const struct {
        int y, mo, d, h, mi, s;
        std::int32_t expected;
    } cases[] = {
        {1970, 1, 1, 0, 0, 0, 0},
        {2034, 12, 31, 0, 0, 0, UnlimitedVisibleTill},
        {2038, 1, 19, 3, 14, 7, 2147483647},
        {2038, 1, 19, 3, 14, 8, -1},  // cannot be held
        {1969, 12, 31, 23, 59, 59, -1},
        {2010, 3, 5, 0, 0, 0, 1267747200},
        {2000, 2, 29, 0, 0, 0, 951782400},  // divisible by 400
        {2000, 2, 30, 0, 0, 0, -1},
        {2100, 2, 29, 0, 0, 0, -1},  // divisible by 100 only (and too late)
        {2023, 2, 29, 0, 0, 0, -1},
        {2024, 2, 29, 0, 0, 0, 1709164800},
        {2010, 4, 31, 0, 0, 0, -1},
        {2010, 6, 31, 0, 0, 0, -1},
        {2010, 9, 31, 0, 0, 0, -1},
        {2010, 11, 31, 0, 0, 0, -1},
        {2010, 12, 31, 23, 59, 59, 1293839999},
        {2010, 13, 1, 0, 0, 0, -1},
        {2010, 0, 1, 0, 0, 0, -1},
        {2010, 1, 0, 0, 0, 0, -1},
        {2010, 1, 32, 0, 0, 0, -1},
        {2010, 1, 1, 24, 0, 0, -1},
        {2010, 1, 1, 0, 60, 0, -1},
        {2010, 1, 1, 0, 0, 60, -1},
        {2010, 1, 1, -1, 0, 0, -1},
        {0, 1, 1, 0, 0, 0, -1},
        {-5, 1, 1, 0, 0, 0, -1},
    };
    for (const auto& c : cases) {
        // Each case is named by its day.month.year, so a failure shows which date broke.
        SCOPED_TRACE(std::to_string(c.d) + "." + std::to_string(c.mo) + "." + std::to_string(c.y));
        EXPECT_EQ(MakeDateValue(c.y, c.mo, c.d, c.h, c.mi, c.s), c.expected);
    }
}

// The default mask reads one or two digits for day and month and at most four for the year, each
// joined by one separator character, and ignores what follows. A leading space, a doubled
// separator or a missing year gives -1, and an empty text gives 0.
TEST(DateValueTest, DateTextsReadByTheMask) {
    const std::int32_t march5 = MakeDateValue(2010, 3, 5, 0, 0, 0);
    const struct {
        std::string text;
        std::int32_t expected;
    } cases[] = {
        {"05.03.2010", march5},
        {"5.3.2010", march5},
        {"05-03-2010", march5},
        {"05·03·2010", march5},  // a separator of two bytes is one character
        {"05.03.2010 23:59", march5},
        {"05.03.20101", march5},  // four digits at most, the rest ignored
        {"31.12.2034", UnlimitedVisibleTill},
        {"31.12.1969", -1},
        {"29.02.2000", MakeDateValue(2000, 2, 29, 0, 0, 0)},
        {"29.02.1900", -1},
        {"31.02.2010", -1},
        {"xx", -1},
        {"05.03.", -1},
        {"5..3.2010", -1},
        {" 05.03.2010", -1},
        {"", 0},
        {"01.01.1970", 0},
        {"19.01.2038", MakeDateValue(2038, 1, 19, 0, 0, 0)},
        {"20.01.2038", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        EXPECT_EQ(ParseDateValue(c.text), c.expected);
    }
    // Tokens in any letter case, in any order.
    EXPECT_EQ(ParseDateText("%YYYY-%MM-%Dd", "2010-3-5"), march5);
    // A text written with a mask reads back with the same mask. Below, the unknown token %x stays
    // as text, the hour past midnight is dropped, and month and day are padded to two digits.
    EXPECT_EQ(ParseDateText("%dd·%mm·%yyyy", FormatDateText("%dd·%mm·%yyyy", march5)), march5);
    EXPECT_EQ(FormatDateText("%YYYY/%Mm/%dD %x", march5 + 3600), "2010/03/05 %x");
}

TEST(DateValueTest, DateTextsWrittenByTheMask) {
    // Only the day is written, so every time within one day gives the same text.
    EXPECT_EQ(FormatDateValue(MakeDateValue(2010, 3, 5, 0, 0, 0)), "05.03.2010");
    EXPECT_EQ(FormatDateValue(MakeDateValue(2010, 3, 5, 23, 59, 59)), "05.03.2010");
    EXPECT_EQ(FormatDateValue(UnlimitedVisibleTill), "31.12.2034");
    EXPECT_EQ(FormatDateValue(0), "01.01.1970");
    EXPECT_EQ(FormatDateValue(2147483647), "19.01.2038");
    // A non-date is written so that it reads back as a non-date.
    EXPECT_EQ(FormatDateValue(-1), "31.12.1969");
    // 31.12.1969 lies before 1970, which is why -1 survives a write and a read.
    EXPECT_EQ(ParseDateValue(FormatDateValue(-1)), -1);
}

// The test clock is returned as is, e.g. 1267747200 + 5. A clock beyond the 32-bit range (2^33
// here) is capped at 2147483647.
TEST(DateValueTest, TodayFromThePlatformClock) {
    platform::SetTestLocalTime(1267747200 + 5);
    EXPECT_EQ(TodayDateValue(), 1267747205);
    platform::SetTestLocalTime(std::int64_t{1} << 33);
    EXPECT_EQ(TodayDateValue(), 2147483647);
    // This test has no fixture, so it resets the clock itself.
    platform::ResetClock();
}

// Without a store file, loading sets Deleted to 0, VisibleTill to unlimited and Visible to 1 on
// every row. It keeps the row's computed checksum, creates no file, and counts 0 for no rows.
TEST_F(PropertyStoreTest, WithoutAStoreEveryRowIsVisibleAndNothingIsWritten) {
    SetShowHiddenRecords(0);
    results.rows = {Row("1", {"a"}), Row("2", {})};
    At(0).Deleted = 1;
    At(0).VisibleTill = 0;
    At(1).ComputedChecksum = 77;
    EXPECT_EQ(Load(), 2);
    for (const ResultRow& row : results.rows) {
        EXPECT_EQ(row.Deleted, 0);
        EXPECT_EQ(row.VisibleTill, UnlimitedVisibleTill);
        EXPECT_EQ(row.Visible, 1);
    }
    EXPECT_EQ(At(1).ComputedChecksum, 77);
    EXPECT_FALSE(fs::exists(kPropertyStoreName));
    EXPECT_EQ(Run({}), 0);
}

TEST_F(PropertyStoreTest, SavedRowHasTheGroupOfTheExample) {
    WriteBytes(kPropertyStoreName, "; notes\r\n[other]\r\nDeleted = 1\r\n");
    Run({"47", "48"});
    Edit(0, [](ResultRow& row) { row.NoNotification = 1; });
    ASSERT_TRUE(Save());
    // The new group follows the file's existing text with \r\n line ends like the file's own. Its
    // keys come in a fixed order, ending with the row's computed checksum.
    EXPECT_EQ(Store(),
              "; notes\r\n[other]\r\nDeleted = 1\r\n"
              "[47]\r\nField0 = ab\r\nField1 = c\r\nDeleted = 0\r\nNoNotification = 1\r\n"
              "VisibleTill = 31.12.2034\r\nIfChanged = 0\r\nChecksum = 891568578\r\n");
    // A successful save asks the user nothing.
    EXPECT_TRUE(dialogs.requests.empty());

    // Saved again, keys are overwritten in place and the date keeps only its day.
    EXPECT_EQ(Run({"47"}), 0);  // an inactive row alone opens no window
    EXPECT_EQ(At(0).NoNotification, 1);
    EXPECT_EQ(At(0).Visible, 1);
    // CR and LF in a value are each stored as byte 0x01, so a value stays on its line. Only Field0
    // and Field1 appear in the expected store.
    Edit(0, [](ResultRow& row) {
        row.NoNotification = 0;
        row.Deleted = 1;
        row.VisibleTill = MakeDateValue(2021, 7, 4, 23, 59, 59);
        row.values = {"x\r\ny", "", "z"};
        row.ComputedChecksum = ComputedChecksumOf(row.values);
    });
    ASSERT_TRUE(Save());
    EXPECT_EQ(Store(),
              "; notes\r\n[other]\r\nDeleted = 1\r\n"
              "[47]\r\nField0 = x\x01\x01y\r\nField1 = \r\nDeleted = 1\r\nNoNotification = 0\r\n"
              "VisibleTill = 04.07.2021\r\nIfChanged = 0\r\nChecksum = " +
                  FormatInteger(ComputedChecksumOf({"x\r\ny", "", "z"})) + "\r\n");
    Run({"47"});
    EXPECT_EQ(At(0).Deleted, 1);
    // The saved 23:59:59 comes back as the day's midnight, since only the date was written.
    EXPECT_EQ(At(0).VisibleTill, MakeDateValue(2021, 7, 4, 0, 0, 0));
}

// A snooze is stored only for the record that has one, as a date that ends
// it at its 00:00:00; the group of every other record stays as it was.
TEST_F(PropertyStoreTest, SnoozeIsStoredAsItsDateAndEndsOnIt) {
    const std::int32_t june12 = MakeDateValue(2020, 6, 12, 0, 0, 0);
    Run({"47", "48"});
    Edit(0, [](ResultRow& row) { row.HiddenTill = MakeDateValue(2020, 6, 12, 0, 0, 0); });
    Edit(1, [](ResultRow& row) { row.IfChanged = 0; });
    ASSERT_TRUE(Save());
    const std::string group =
        "Field0 = ab\r\nField1 = c\r\nDeleted = 0\r\nNoNotification = 0\r\n"
        "VisibleTill = 31.12.2034\r\n";
    const std::string tail = "IfChanged = 0\r\nChecksum = 891568578\r\n";
    EXPECT_EQ(Store(), "[47]\r\n" + group + "HiddenTill = 12.06.2020\r\n" + tail + "[48]\r\n" +
                           group + tail);

    // HiddenTill 12 June is after today (10 June), so 47 is hidden and only 48 counts.
    EXPECT_EQ(Run({"47", "48"}), 1);
    EXPECT_EQ(At(0).HiddenTill, june12);
    EXPECT_EQ(At(0).Visible, 0);
    EXPECT_EQ(At(1).HiddenTill, 0);
    // One second before 12 June 00:00:00 the record is still snoozed. At that exact moment it
    // shows again, so the snooze ends at the start of its day.
    platform::SetTestLocalTime(june12 - 1);
    EXPECT_EQ(Run({"47", "48"}), 1);
    platform::SetTestLocalTime(june12);
    EXPECT_EQ(Run({"47", "48"}), 2);
    EXPECT_EQ(At(0).Visible, 1);

    // A save that knows nothing of the key (the keys of each record written
    // in place) keeps it, and the record stays snoozed.
    const std::string before = Store();
    // Rewrites group 47 through the key-value API without touching HiddenTill, the way a save that
    // does not know the key would.
    ASSERT_TRUE(OpenKeyValueFile(kPropertyStoreName));
    ASSERT_TRUE(SelectGroup("47"));
    for (const char* key : {"Field0", "Field1", "Deleted", "NoNotification", "IfChanged"}) {
        WriteValue(key, ReadValue(key, ""));
    }
    WriteValue("VisibleTill", "31.12.2034");
    WriteValue("Checksum", "1");
    ASSERT_TRUE(CloseKeyValueFile());
    EXPECT_NE(Store().find("HiddenTill = 12.06.2020\r\nIfChanged = 0\r\nChecksum = 1\r\n"),
              std::string::npos);
    platform::SetTestLocalTime(june12 - 1);
    Run({"47"});
    EXPECT_EQ(At(0).HiddenTill, june12);
}

// A later row of the same record that is saved without the snooze leaves it
// emptied; unreadable dates snooze nothing.
TEST_F(PropertyStoreTest, SnoozeDroppedByALaterRowOrUnreadableHidesNothing) {
    // Two rows share one key. The later row has no snooze, so the group ends with an empty
    // "HiddenTill = ", which loads as 0 and hides nothing.
    Run({"kunde-a", "kunde-a"});
    Edit(0, [](ResultRow& row) { row.HiddenTill = MakeDateValue(2020, 7, 1, 0, 0, 0); });
    Edit(1, [](ResultRow& row) { row.Deleted = 0; });
    ASSERT_TRUE(Save());
    EXPECT_NE(Store().find("HiddenTill = \r\n"), std::string::npos);
    Run({"kunde-a"});
    EXPECT_EQ(At(0).HiddenTill, 0);
    EXPECT_EQ(At(0).Visible, 1);

    WriteBytes(kPropertyStoreName,
               "[xx]\r\nHiddenTill = xx\r\n[feb]\r\nHiddenTill = 31.02.2030\r\n"
               "[late]\r\nHiddenTill = 20.01.2038\r\n[later]\r\nhiddentill = 11.06.2020\r\n");
    // "xx", 31.02.2030 and 20.01.2038 read as no date and hide nothing. Key names fold case, so
    // "hiddentill" is read, and 11.06.2020 lies after today and hides "later"; that leaves 3 of 4
    // shown.
    EXPECT_EQ(Run({"xx", "feb", "late", "later"}), 3);
    EXPECT_EQ(At(0).HiddenTill, -1);
    EXPECT_EQ(At(3).Visible, 0);
}

TEST_F(PropertyStoreTest, OnlyEditedRowsAreSavedWithTheirPresentChecksum) {
    Run({"a", "b", "c"});
    // Save writes the checksum computed from the values, not this earlier-read 5.
    At(1).Checksum = 5;  // read before: not what is stored
    Edit(1, [](ResultRow& row) { row.IfChanged = 1; });
    At(2).IfChanged = 1;
    At(2).PropertiesChanged = 2;  // only 1 counts
    ASSERT_TRUE(Save());
    ASSERT_TRUE(OpenKeyValueFile(kPropertyStoreName));
    EXPECT_FALSE(SelectGroup("a"));
    EXPECT_FALSE(SelectGroup("c"));
    ASSERT_TRUE(SelectGroup("b"));
    EXPECT_EQ(ReadValue("Checksum", ""), "891568578");
    CloseKeyValueFile();
    // No rows: the store is not touched at all.
    results = ResultSet{};
    fs::remove(kPropertyStoreName);
    // With no rows, Save succeeds without creating the file.
    EXPECT_TRUE(Save());
    EXPECT_FALSE(fs::exists(kPropertyStoreName));
}

// A key is data: "abc" and "ABC" are two records, each with its own group,
// while the names of the keys inside a group still fold as the format says.
TEST_F(PropertyStoreTest, RecordsAreFoundByTheirKeysByteForByte) {
    WriteBytes(kPropertyStoreName, "[abc]\r\nDeleted = 1\r\n[Kunde-Ä]\r\nnonotification = 1\r\n");
    // Group names match byte for byte, so only "abc" and "Kunde-Ä" find their stored groups; the
    // other spellings load defaults.
    Run({"abc", "ABC", "Abc", "Kunde-Ä", "KUNDE-Ä"});
    EXPECT_EQ((std::vector<int>{At(0).Deleted, At(1).Deleted, At(2).Deleted}),
              (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(At(1).Visible, 1);
    EXPECT_EQ(At(3).NoNotification, 1);
    EXPECT_EQ(At(4).NoNotification, 0);

    // Edits of keys that differ in case go to groups of their own.
    Run({"Kunde-A", "KUNDE-a", "kunde-a"});
    // Each case spelling gets a group of its own, and the third key keeps none.
    Edit(0, [](ResultRow& row) { row.Deleted = 1; });
    Edit(1, [](ResultRow& row) { row.NoNotification = 1; });
    ASSERT_TRUE(Save());
    const std::string stored = Store();
    EXPECT_NE(stored.find("[Kunde-A]\r\n"), std::string::npos);
    EXPECT_NE(stored.find("[KUNDE-a]\r\n"), std::string::npos);
    Run({"Kunde-A", "KUNDE-a", "kunde-a", "abc", "ABC"});
    EXPECT_EQ((std::vector<int>{At(0).Deleted, At(1).Deleted, At(2).Deleted}),
              (std::vector<int>{1, 0, 0}));
    EXPECT_EQ((std::vector<int>{At(0).NoNotification, At(1).NoNotification, At(2).NoNotification}),
              (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(At(3).Deleted, 1);
    EXPECT_EQ(At(4).Deleted, 0);
}

TEST_F(PropertyStoreTest, KeysThatCannotBeStoredDamageNoOtherRecord) {
    const std::vector<std::string> keys = {
        "x]\r\n[victim", "line\nDeleted = 1", "cr\rz", "victim", "a]b", "plain"};
    Run(keys);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        Edit(i, [](ResultRow& row) { row.IfChanged = 1; });
    }
    // "victim" stays unedited, so a [victim] group in the store could only come from another key's
    // text.
    At(3).PropertiesChanged = 0;
    ASSERT_TRUE(Save());
    EXPECT_EQ(Store().find("victim"), std::string::npos);
    EXPECT_EQ(Store().find("a]b"), std::string::npos);

    // A hand-made group "[a]b]" reads as the group "a" and is no other key's.
    WriteBytes(kPropertyStoreName, Store() + "[a]b]\r\nDeleted = 1\r\n");
    Run(keys);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(At(i).IfChanged, i == 5 ? 1 : 0);
        EXPECT_EQ(At(i).Deleted, 0);
    }
    // The header [a]b] ends at its first ], so its Deleted = 1 belongs to "a" alone and not to
    // "A".
    Run({"a", "A"});
    EXPECT_EQ(At(0).Deleted, 1);
    EXPECT_EQ(At(1).Deleted, 0);
}

// A save rewrites the edited records' lines alone: short lines without
// "=", comments and blank lines stay as they are, and new lines end as the
// file's own lines do.
TEST_F(PropertyStoreTest, ASaveLeavesEveryLineOfOtherRecordsAsItIs) {
    // Two thousand lines without "=" sit inside group a. Every line in the file ends in \n, so the
    // added lines must too.
    std::string short_lines;
    for (int i = 0; i < 2000; ++i) {
        short_lines += "x\n";
    }
    const std::string head =
        ";c\n\n[a]\nDeleted=1\n" + short_lines + "[b]\nDeleted = 1\nother = 5\n";
    const std::string tail = "\n[c]\n  y\n";
    WriteBytes(kPropertyStoreName, head + tail);
    Run({"b", "new"});
    Edit(0, [](ResultRow& row) { row.NoNotification = 1; });
    Edit(1, [](ResultRow& row) { row.Deleted = 1; });
    ASSERT_TRUE(Save());
    const std::string rest = "VisibleTill = 31.12.2034\nIfChanged = 0\nChecksum = 891568578\n";
    // In [b], Deleted = 1 is rewritten in place with the same value and "other = 5" stays. The
    // missing keys follow at the group's end, before the blank line that opens tail, and [new]
    // comes after the last group.
    EXPECT_EQ(Store(), head + "Field0 = ab\nField1 = c\nNoNotification = 1\n" + rest + tail +
                           "[new]\nField0 = ab\nField1 = c\nDeleted = 1\nNoNotification = 0\n" +
                           rest);
}

TEST_F(PropertyStoreTest, EmptyKeysShareTheTopOfTheFile) {
    WriteBytes(kPropertyStoreName, "[first]\r\nDeleted = 0\r\n");
    // The empty key has no header: its keys sit above the first group, and both rows with that key
    // read them.
    Run({"", "first", ""});
    Edit(0, [](ResultRow& row) { row.NoNotification = 1; });
    ASSERT_TRUE(Save());
    EXPECT_TRUE(Store().starts_with("Field0 = ab\r\n"));
    EXPECT_NE(Store().find("Checksum = 891568578\r\n[first]\r\nDeleted = 0\r\n"),
              std::string::npos);
    Run({"", "first", ""});
    EXPECT_EQ(At(0).NoNotification, 1);
    EXPECT_EQ(At(1).NoNotification, 0);
    EXPECT_EQ(At(2).NoNotification, 1);
}

// Each case hides its row or not as its stored text reads. An unreadable or empty VisibleTill
// hides the row unless NoNotification is set, and a VisibleTill after today keeps it shown.
TEST_F(PropertyStoreTest, GarbageDecidesByTheStoredTextsAsRead) {
    WriteBytes(kPropertyStoreName,
               "\x00\xFF garbage without equals\r\n= value without key\r\n"s +
                   "[dup]\r\nDeleted = 0\r\n[DUP]\r\nDeleted = 1\r\n"
                   "[case]\r\ndeleted = 1\r\n"
                   "[feb]\r\nVisibleTill = 31.02.2010\r\n"
                   "[empty]\r\nVisibleTill =\r\n"
                   "[xx]\r\nVisibleTill = xx\r\n"
                   "[badinactive]\r\nVisibleTill = xx\r\nNoNotification = 1\r\n"
                   "[flag256]\r\nDeleted = 256\r\nIfChanged = abc\r\nChecksum = 12x\r\n"
                   "[neg]\r\nDeleted = -1\r\n"
                   "[open\r\nDeleted = 1\r\n"
                   "[]\r\n[later]\r\nVisibleTill = 11.06.2020\r\n");
    const std::vector<std::string> keys = {"dup",         "case",    "feb", "empty", "xx",
                                           "badinactive", "flag256", "neg", "open",  "later"};
    const std::vector<int> visible = {1, 0, 0, 0, 0, 1, 1, 0, 0, 1};
    Run(keys);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_EQ(At(i).Visible, visible[i]);
    }
    EXPECT_EQ(At(2).VisibleTill, -1);
    EXPECT_EQ(At(3).VisibleTill, 0);
    // Deleted = 256 loads as 0 and -1 as 255, the number taken modulo 256. IfChanged = abc loads
    // as 0, and Checksum = 12x keeps its leading 12.
    EXPECT_EQ(At(6).Deleted, 0);
    EXPECT_EQ(At(6).IfChanged, 0);
    EXPECT_EQ(At(6).Checksum, 12);
    EXPECT_EQ(At(7).Deleted, 255);
}

// The store holds values from the database, as the settings do.
TEST_F(PropertyStoreTest, ANewStoreIsForItsOwnerOnlyAndAnOldOneKeepsItsMode) {
    const auto mode = [] { return fs::status(kPropertyStoreName).permissions() & fs::perms::mask; };
    // The usual umask, which lets everyone read what it does not restrict.
    const mode_t umask_before = ::umask(022);
    Run({"1"});
    Edit(0, [](ResultRow& row) { row.Deleted = 1; });
    const bool saved = Save();
    ::umask(umask_before);
    ASSERT_TRUE(saved);
    EXPECT_EQ(mode(), fs::perms::owner_read | fs::perms::owner_write);

    const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write |
                             fs::perms::group_read | fs::perms::others_read;
    // An existing store's wider mode must survive a save that rewrites it.
    fs::permissions(kPropertyStoreName, shared);
    Run({"2"});
    Edit(0, [](ResultRow& row) { row.NoNotification = 1; });
    ASSERT_TRUE(Save());
    EXPECT_EQ(mode(), shared);
    EXPECT_NE(Store().find("[2]"), std::string::npos);
}

TEST_F(PropertyStoreTest, AStoreThatCannotBeWrittenIsLeftAloneAndTheUserTold) {
    const std::string original = "[keep]\r\nDeleted = 1\r\n";
    // For every obstacle the save fails and the user gets the fixed text without a dialog. The old
    // store, or the folder in its place, stays as it was, and a listing with the pattern ".*"
    // comes back empty.
    for (const WriteObstacle obstacle : WriteObstacles()) {
        SCOPED_TRACE(ObstacleName(obstacle));
        fs::remove_all(kPropertyStoreName);
        WriteBytes(kPropertyStoreName, original);
        Run({"new"});
        Edit(0, [](ResultRow& row) { row.Deleted = 1; });
        {
            BlockedFile blocked(kPropertyStoreName, obstacle);
            ASSERT_TRUE(blocked.Blocked());
            EXPECT_FALSE(Save());
            EXPECT_EQ(StoreNotWritableText(), kNotWritten);
            EXPECT_TRUE(dialogs.requests.empty());
        }
        if (obstacle == WriteObstacle::Folder) {
            EXPECT_TRUE(fs::is_directory(kPropertyStoreName));
            fs::remove(kPropertyStoreName);
        } else {
            EXPECT_EQ(Store(), original);
        }
        EXPECT_EQ(platform::ListFiles(".", ".*"), std::vector<std::string>{});
    }
}

// Many records, every one edited, each save with another flag.
void SaveManyRecords(int flag) {
    ResultSet results;
    for (int i = 0; i < 3000; ++i) {
        // 3000 rows, all marked, with IfChanged set to the flag so the two saved versions differ.
        ResultRow row = Row("Datensatz " + std::to_string(i), {"Wert", std::to_string(i)});
        row.IfChanged = static_cast<std::uint8_t>(flag);
        row.PropertiesChanged = 1;
        results.rows.push_back(std::move(row));
    }
    SaveRecordProperties(results.rows);
}

TEST_F(PropertyStoreTest, KilledMidSaveLeavesTheOldOrTheNewStoreWhole) {
    // The fast style forks straight away, so KillMidWork can end the saving child at any point.
    GTEST_FLAG_SET(death_test_style, "fast");
    std::string versions[2];
    for (int v = 0; v < 2; ++v) {
        SaveManyRecords(v);
        versions[v] = Store();
    }
    ASSERT_NE(versions[0], versions[1]);
    // The fixed seed 7 makes the kill delays the same on every run.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        const int delay = std::uniform_int_distribution<int>(0, 80000)(random);
        int v = 0;
        KillMidWork(delay, [&v] {
            SaveManyRecords(v);
            v = 1 - v;
        });
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string stored = Store();
        // A kill at any moment must leave one of the two complete versions and no other file in
        // the folder.
        EXPECT_TRUE(stored == versions[0] || stored == versions[1]);
        EXPECT_EQ(platform::ListFiles(".", "*"), std::vector<std::string>{kPropertyStoreName});
    }
}

}  // namespace
}  // namespace quarnel::testing
