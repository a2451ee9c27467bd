/*
 * Tests the --check mode from end to end. Each test writes a settings file and a data source into
 * the workspace and runs the built program from a shell without a display. It then compares the
 * exit code, standard output and standard error. Check captures both streams in files under
 * check-out; CheckWritingNothing also compares the workspace listing before and after the run.
 * Mark and SaveLagerQuery write record properties and queries the way the running program does.
 * CheckTextTest calls AppendCheckText directly, and CheckCommandServerTest runs its cases against
 * PostgreSQL and MariaDB.
 */
#include "app/check_command.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/startup.h"
#include "config/settings.h"
#include "db/result_set.h"
#include "platform/os.h"
#include "records/property_store.h"
#include "support/program.h"

namespace quarnel::testing {
namespace {

namespace fs = std::filesystem;

struct CheckRun {
    // Stays -1 only until Shell returns the program's exit code.
    int code = -1;
    std::string out;
    std::string err;
};

// Every file and folder below `root` with its bytes, but the check's own
// output files.
using Listing = std::map<std::string, std::string>;

// Folder under the workspace that holds the captured streams; ListFolder leaves it out, so
// capturing output is never counted as a write by the check.
constexpr const char* kOutputFolder = "check-out";

Listing ListFolder(const fs::path& root) {
    Listing listing;
    // Keys are paths relative to root; each value holds the entry's bytes, so a file rewritten
    // with identical content still compares equal.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        // rfind at position 0 is a prefix test, so the folder itself and everything inside it are
        // skipped.
        if (name.rfind(kOutputFolder, 0) == 0) {
            continue;
        }
        // A directory maps to a fixed marker, so a newly created empty folder also shows up as a
        // change.
        listing[name] = entry.is_directory() ? "<Ordner>" : ReadBytes(entry.path());
    }
    return listing;
}

// One query in slot 0 on table `from`, active, and an inactive one in slot 1.
std::string CheckSettings(const std::string& dsn, const std::string& from,
                          const std::string& version = "2", const std::string& row_limit = "100") {
    // Lines end in CRLF. Section Selection0 is the query the tests address as number 1 and
    // Selection1 as number 2. ORDER BY rowid keeps SQLite rows in insertion order, so the expected
    // output lines have a fixed order.
    return "[Ini-Version]\r\nIni-Version = " + version + "\r\n[Database]\r\nDBName = " + dsn +
           "\r\nDBUser = \r\nMaxNumRows = " + row_limit +
           "\r\n[Selection0]\r\nDescription = Prüfung\r\n"
           "QueryActive = 1\r\nMinutes = 5\r\nSelectstring1 = k\r\nSelectstring2 = v\r\n"
           "Fromstring = " +
           from +
           "\r\nWherestring = 1 = 1 ORDER BY rowid\r\n[Selection1]\r\nDescription = Ruht\r\n"
           "QueryActive = 0\r\nSelectstring1 = k\r\nFromstring = t\r\nWherestring = 1 = 1\r\n";
}

// The check as a monitoring agent starts it: in the workspace, without a
// display, and with a toolkit platform that does not exist, so that a start
// of the toolkit would end the process.
class CheckCommandTest : public BackendTest {
protected:
    CheckRun Check(const std::string& args) {
        const fs::path out = dir / kOutputFolder;
        fs::create_directories(out);
        CheckRun run;
        // The args are pasted in unquoted, so "1 --timeout 2" reaches the program as three
        // arguments and "" as none. Only the binary path and the capture files are quoted.
        run.code = Shell("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=keine '" QUARNEL_BINARY
                         "' --check " +
                         args + " >'" + (out / "stdout").string() + "' 2>'" +
                         (out / "stderr").string() + "'");
        // Both files are read only after Shell has returned, when the process has ended and its
        // output is complete.
        run.out = ReadBytes(out / "stdout");
        run.err = ReadBytes(out / "stderr");
        return run;
    }

    // The check changes no file in the workspace, its private temporary
    // folder and the lock folder included.
    CheckRun CheckWritingNothing(const std::string& args) {
        const Listing before = ListFolder(dir);
        CheckRun run = Check(args);
        // The args are printed with a failure, so a loop over several cases shows which call wrote
        // something.
        EXPECT_EQ(ListFolder(dir), before) << args;
        return run;
    }

    void UseDemo() {
        // Copies the demo settings file and builds the SQLite source "QuarnelDemo" from the demo
        // script.
        WriteBytes("Quarnel.ini", ReadBytes(QUARNEL_SOURCE_DIR "/demo/Quarnel.ini"));
        MakeSqliteSource("QuarnelDemo", "demo.db", ReadBytes(QUARNEL_SOURCE_DIR "/demo/demo.sql"));
    }

    // Query 1 "Lager", active, over `from`, saved in the settings file.
    static void SaveLagerQuery(const std::string& key, const std::string& others,
                               const std::string& from) {
        // Slot 0, so the check addresses this query as 1; key, other columns, from and where are
        // given in that order.
        SetActiveQuery(0, "Lager", "", {key, others, from, "1 = 1"});
        ASSERT_TRUE(SaveSettings());
    }

    // What "OK" in the message window saves for these records.
    static void Mark(const std::vector<std::string>& keys, std::uint8_t deleted,
                     std::uint8_t no_notification) {
        // Every row gets an unlimited VisibleTill; deleted 1 hides records for good, and
        // no_notification 1 marks them as not notifying.
        std::vector<ResultRow> rows;
        for (const std::string& key : keys) {
            ResultRow row;
            row.key = key;
            row.VisibleTill = UnlimitedVisibleTill;
            row.Deleted = deleted;
            row.NoNotification = no_notification;
            row.PropertiesChanged = 1;
            rows.push_back(row);
        }
        ASSERT_TRUE(SaveRecordProperties(rows));
    }
};

TEST_F(CheckCommandTest, DemoRecordsWarnUntilTheyAreHidden) {
    UseDemo();
    // A running program's lock does not stop a check.
    ASSERT_EQ(platform::AcquireInstanceLock(kSemaphoreName), platform::LockResult::Acquired);

    // Each shown record is one line: its key and then its other columns, separated by tabs.
    CheckRun run = CheckWritingNothing("1");
    EXPECT_EQ(run.code, kCheckWarning);
    EXPECT_EQ(run.out,
              "QUARNEL WARNING - Offene Bestellungen: 4 angezeigt, 0 versteckt | visible=4 "
              "hidden=0\n"
              "1001\tMüller GmbH\t1250.0\t2026-12-01\n"
              "1003\tWeber KG\t342.5\t2026-12-07\n"
              "1004\tBecker AG\t4120.0\t2026-12-09\n"
              "1006\tKrüger e.K.\t799.0\t2026-12-12\n");
    EXPECT_EQ(run.err, "");

    // A snooze hides its record until its date, one whose date has come no more.
    std::vector<ResultRow> snoozed(2);
    for (ResultRow& row : snoozed) {
        row.VisibleTill = UnlimitedVisibleTill;
        row.PropertiesChanged = 1;
    }
    snoozed[0].key = "1003";
    snoozed[0].HiddenTill = MakeDateValue(2038, 1, 18, 0, 0, 0);
    snoozed[1].key = "1004";
    snoozed[1].HiddenTill = MakeDateValue(2020, 1, 1, 0, 0, 0);
    ASSERT_TRUE(SaveRecordProperties(snoozed));
    run = CheckWritingNothing("1");
    EXPECT_EQ(run.code, kCheckWarning);
    EXPECT_EQ(run.out,
              "QUARNEL WARNING - Offene Bestellungen: 3 angezeigt, 1 versteckt | visible=3 "
              "hidden=1\n"
              "1001\tMüller GmbH\t1250.0\t2026-12-01\n"
              "1004\tBecker AG\t4120.0\t2026-12-09\n"
              "1006\tKrüger e.K.\t799.0\t2026-12-12\n");

    // B-301 belongs to query 2, so query 1 ends with 0 shown and 4 hidden. With nothing left to
    // show, the status turns OK.
    Mark({"1001", "1003", "1004", "1006", "B-301"}, 1, 0);
    // Query 2 then holds B-301 deleted and A-101 and A-200 without notification: 0 shown, 3
    // hidden.
    Mark({"A-101", "A-200"}, 0, 1);
    run = CheckWritingNothing("1");
    EXPECT_EQ(run.code, kCheckOk);
    EXPECT_EQ(run.out,
              "QUARNEL OK - Offene Bestellungen: 0 angezeigt, 4 versteckt | visible=0 hidden=4\n");
    EXPECT_EQ(run.err, "");
    // Inactive records alone do not open the window, so none is shown.
    run = CheckWritingNothing("2");
    EXPECT_EQ(run.code, kCheckOk);
    EXPECT_EQ(run.out,
              "QUARNEL OK - Artikel unter Mindestbestand: 0 angezeigt, 3 versteckt | visible=0 "
              "hidden=3\n");

    // With an active record they are listed beside it, as in the window.
    Mark({"B-301"}, 0, 0);
    run = CheckWritingNothing("2");
    EXPECT_EQ(run.code, kCheckWarning);
    EXPECT_EQ(
        run.out,
        "QUARNEL WARNING - Artikel unter Mindestbestand: 3 angezeigt, 0 versteckt | "
        "visible=3 hidden=0\n"
        "A-101\tMutter M4\t80\t500\nA-200\tDübel 6 mm\t40\t200\nB-301\tFlachverbinder\t12\t50\n");
    platform::ReleaseInstanceLock();
}

TEST_F(CheckCommandTest, ValuesStayOnTheirLineAndReadBackUnambiguously) {
    // The rows hold a tab, a line feed, a backslash, a CR LF pair, bytes that are not valid UTF-8,
    // a control byte and a NULL.
    MakeSqliteSource("Werte", "werte.db",
                     "CREATE TABLE w (k TEXT, v TEXT);"
                     "INSERT INTO w VALUES ('Tab' || char(9) || 'Schlüssel', 'zwei' || char(10) "
                     "|| 'Zeilen'),"
                     "('Schräg\\strich', 'a' || char(13) || char(10) || 'b' || char(9) || 'c'),"
                     "('Bytes', CAST(X'4DFC6C6C6572' AS TEXT) || ' Müller' || char(1)),"
                     "('leer', NULL);");
    WriteBytes("Quarnel.ini", CheckSettings("Werte", "w"));
    const CheckRun run = CheckWritingNothing("1");
    EXPECT_EQ(run.code, kCheckWarning);
    // Tab, line feed and carriage return become \t, \n and \r, and a backslash is doubled. Invalid
    // bytes and controls become \xHH, and NULL becomes an empty field.
    EXPECT_EQ(run.out,
              "QUARNEL WARNING - Prüfung: 4 angezeigt, 0 versteckt | visible=4 hidden=0\n"
              "Tab\\tSchlüssel\tzwei\\nZeilen\n"
              "Schräg\\\\strich\ta\\r\\nb\\tc\n"
              "Bytes\tM\\xFCller Müller\\x01\n"
              "leer\t\n");
}

TEST(CheckTextTest, ShowsValidUtf8AndEscapesEverythingElse) {
    const struct {
        std::string value;
        std::string shown;
    } cases[] = {
        {"Grüße €😀", "Grüße €😀"},
        {"a\\tb", "a\\\\tb"},
        {std::string("\0\x1B\x7F", 3), "\\x00\\x1B\\x7F"},
        {"\xC3", "\\xC3"},                             // cut sequence at the end
        {"\xE2\x82x", "\\xE2\\x82x"},                  // cut sequence inside
        {"\xC0\x80", "\\xC0\\x80"},                    // overlong NUL
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
        {"\x80\xBF", "\\x80\\xBF"},                    // followers without a lead
        {"a|b", "a\\x7Cb"},
        {"\xC2\x85\xC2\x9B"
         "1m\xC2\xA0",
         "\\xC2\\x85\\xC2\\x9B"
         "1m\xC2\xA0"},  // C1 controls
    };
    for (const auto& c : cases) {
        std::string line;
        // line starts empty, so the result is exactly the escaped value.
        AppendCheckText(line, c.value);
        EXPECT_EQ(line, c.shown) << c.shown;
    }
}

// A "|" would move the rest of a line into the performance data, and
// control bytes would reach the monitoring system's screen: every line
// escapes them; standard error keeps the reason as it is.
TEST_F(CheckCommandTest, PipesAndControlBytesStayInsideTheirText) {
    MakeSqliteSource("Werte", "werte.db",
                     "CREATE TABLE w (k TEXT, v TEXT);"
                     "INSERT INTO w VALUES ('a|b', 'c' || char(27) || '|' || "
                     "CAST(X'C285' AS TEXT));");
    const auto settings = [](const std::string& from) {
        std::string ini = CheckSettings("Werte", from);
        const std::string description = "Prüfung";
        // find returns the first match; here that is the description of slot 0.
        ini.replace(ini.find(description), description.size(), "Lager | Nord\x1B");
        // The 4 is the length of "Ruht", the description of the inactive slot 1.
        ini.replace(ini.find("Ruht"), 4, "R|uht\x1B");
        return ini;
    };
    WriteBytes("Quarnel.ini", settings("w"));
    // Plain Check is enough here; this test is about how the output text looks.
    CheckRun run = Check("1");
    EXPECT_EQ(run.code, kCheckWarning);
    EXPECT_EQ(run.out,
              "QUARNEL WARNING - Lager \\x7C Nord\\x1B: 1 angezeigt, 0 versteckt | visible=1 "
              "hidden=0\n"
              "a\\x7Cb\tc\\x1B\\x7C\\xC2\\x85\n");

    run = Check("2");
    EXPECT_EQ(run.code, kCheckUnknown);
    // Standard output escapes the pipe and ESC, while standard error (next line) keeps the raw
    // bytes of the reason.
    EXPECT_EQ(run.out, "QUARNEL UNKNOWN - Die Abfrage '002: R\\x7Cuht\\x1B' ist nicht aktiv.\n");
    EXPECT_EQ(run.err, "Quarnel: Die Abfrage '002: R|uht\x1B' ist nicht aktiv.\n");

    // The driver's message names the table.
    WriteBytes("Quarnel.ini", settings("\"x|y\x1B\""));
    run = Check("1");
    EXPECT_EQ(run.code, kCheckUnknown);
    EXPECT_EQ(run.out,
              "QUARNEL UNKNOWN - Die Abfrage ist fehlgeschlagen: [SQLite]no such table: "
              "x\\x7Cy\\x1B (1)\n");
    // Only the start is compared, since the driver's message goes on past the table name.
    EXPECT_EQ(run.err.rfind("Quarnel: Die Abfrage ist fehlgeschlagen: [SQLite]no such table: "
                            "x|y\x1B",
                            0),
              0u)
        << run.err;
}

TEST_F(CheckCommandTest, OlderSettingsFileIsReadAsItStands) {
    WriteBytes("Quarnel.ini", CheckSettings("QuarnelTest", "t", "1"));
    // No conversion: no backup, no rewritten file, and an empty result.
    const CheckRun run = CheckWritingNothing("1");
    EXPECT_EQ(run.code, kCheckOk);
    EXPECT_EQ(run.out, "QUARNEL OK - Prüfung: 0 angezeigt, 0 versteckt | visible=0 hidden=0\n");
}

TEST_F(CheckCommandTest, ACheckThatCannotRunSaysWhyWithStatusThree) {
    const struct {
        // nullptr means that no settings file is written for the case.
        const char* settings_source;  // nullptr: no settings file
        const char* from;
        const char* args;
        const char* reason;
    } cases[] = {
        {nullptr, "t", "1", "Die Datei 'Quarnel.ini' wurde nicht gefunden!"},
        {"QuarnelTest", "t", "11",
         "Es gibt keine Abfrage 11; die Abfragen sind von 1 bis 10 nummeriert."},
        {"QuarnelTest", "t", "0",
         "Es gibt keine Abfrage 0; die Abfragen sind von 1 bis 10 nummeriert."},
        {"QuarnelTest", "t", "", "Die Option --check braucht die Nummer einer Abfrage (1 bis 10)."},
        {"QuarnelTest", "t", "1x",
         "Die Option --check braucht die Nummer einer Abfrage (1 bis 10)."},
        {"QuarnelTest", "t", "2", "Die Abfrage '002: Ruht' ist nicht aktiv."},
        {"QuarnelTest", "t", "1 --timeout",
         "Die Option --timeout braucht eine Zahl von Sekunden (1 bis 86400)."},
        {"QuarnelTest", "t", "1 --timeout 0",
         "Die Option --timeout braucht eine Zahl von Sekunden (1 bis 86400)."},
        {"QuarnelTest", "t", "1 --timeout 5s",
         "Die Option --timeout braucht eine Zahl von Sekunden (1 bis 86400)."},
        {"NoSuchSource", "t", "1",
         "Die Datenbankverbindung kann nicht geöffnet werden: NoSuchSource ("},
        {"QuarnelTest", "fehlt", "1",
         "Die Abfrage ist fehlgeschlagen: [SQLite]no such table: fehlt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args + std::string(" ") + c.reason);
        // Removed before each case, so a nullptr case really runs without a file.
        fs::remove("Quarnel.ini");
        if (c.settings_source != nullptr) {
            WriteBytes("Quarnel.ini", CheckSettings(c.settings_source, c.from));
        }
        const CheckRun run = CheckWritingNothing(c.args);
        EXPECT_EQ(run.code, kCheckUnknown);
        // Both streams must start with the same reason; standard error adds the "Quarnel: " prefix
        // and standard output the status word.
        EXPECT_EQ(run.err.rfind(std::string("Quarnel: ") + c.reason, 0), 0u) << run.err;
        EXPECT_EQ(run.out.rfind(std::string("QUARNEL UNKNOWN - ") + c.reason, 0), 0u) << run.out;
        // The first line feed is the last byte, so standard output is exactly one line.
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    }
}

// A row limit that cuts the result off is no all-clear, and one that is not
// a usable number takes the default rather than fetching nothing.
TEST_F(CheckCommandTest, RowLimitNeverHidesRecords) {
    // A recursive CTE inserts keys 1 to 10, so a result that is cut off is easy to see against the
    // full count of 10.
    MakeSqliteSource("Zehn", "zehn.db",
                     "CREATE TABLE t (k INTEGER, v TEXT);"
                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10) "
                     "INSERT INTO t SELECT x, 'Wert' FROM c;");
    const struct {
        const char* limit;
        bool all_hidden;
        int code;
        const char* summary;
    } cases[] = {
        {"0", false, kCheckWarning, "10 angezeigt, 0 versteckt | visible=10"},
        {"-3", false, kCheckWarning, "10 angezeigt, 0 versteckt | visible=10"},
        {"", false, kCheckWarning, "10 angezeigt, 0 versteckt | visible=10"},
        {"viele", false, kCheckWarning, "10 angezeigt, 0 versteckt | visible=10"},
        {"999999", false, kCheckWarning, "10 angezeigt, 0 versteckt | visible=10"},
        {"10", false, kCheckWarning, "10 angezeigt, 0 versteckt | visible=10"},
        {"5", false, kCheckWarning, "5 angezeigt, 0 versteckt, limitiert | visible=5"},
        {"5", true, kCheckUnknown, "0 angezeigt, 5 versteckt, limitiert | visible=0"},
        {"10", true, kCheckOk, "0 angezeigt, 10 versteckt | visible=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.limit) + (c.all_hidden ? " versteckt" : ""));
        WriteBytes("Quarnel.ini", CheckSettings("Zehn", "t", "2", c.limit));
        // The property file is removed, so marks from an earlier case do not carry over.
        fs::remove("Quarnel-Property.txt");
        if (c.all_hidden) {
            Mark({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 1, 0);
        }
        const CheckRun run = Check("1");
        EXPECT_EQ(run.code, c.code);
        const std::string head = c.code == kCheckWarning ? "QUARNEL WARNING - "
                                 : c.code == kCheckOk    ? "QUARNEL OK - "
                                                         : "QUARNEL UNKNOWN - ";
        // The trailing space before the performance data keeps "visible=1" from matching
        // "visible=10".
        EXPECT_EQ(run.out.rfind(head + "Prüfung: " + c.summary + " ", 0), 0u) << run.out;
    }
}

// The run as gauges for a textfile collector: every family with its HELP
// and TYPE, every sample with the query's labels, and "# EOF" also when the
// check cannot run, so a collector never keeps a stale all-clear.
TEST_F(CheckCommandTest, OpenMetricsTellsTheRunAsGauges) {
    MakeSqliteSource("Werte", "werte.db",
                     "CREATE TABLE w (k TEXT, v TEXT);"
                     "INSERT INTO w VALUES ('a', '1'), ('b', '2'), ('c', '3');");
    // A quote, a backslash, a line break (stored as 01 03) and a byte that
    // is no UTF-8.
    const auto settings = [](const std::string& from, const std::string& limit) {
        std::string ini = CheckSettings("Werte", from, "2", limit);
        const std::string description = "Prüfung";
        // The line break is stored as the bytes 01 03, followed by an invalid byte.
        ini.replace(ini.find(description), description.size(),
                    "Lager \"Nord\" \\ Süd\x01\x03Zeile\xFC");
        return ini;
    };
    const std::string labels =
        "query=\"1\",description=\"Lager \\\"Nord\\\" \\\\ Süd\\nZeile\xEF\xBF\xBD\"";
    // Only the success gauge, set to 0. It carries the full labels when the query was read, the
    // number alone when only that is known, and no labels when the number could not be parsed.
    const auto failed = [](const std::string& known) {
        return "# HELP quarnel_run_success 1, wenn die Abfrage lief und ihre Zeilen gelesen "
               "wurden, sonst 0.\n# TYPE quarnel_run_success gauge\nquarnel_run_success" +
               (known.empty() ? "" : "{" + known + "}") + " 0\n# EOF\n";
    };
    // Four gauge families in a fixed order; the duration value is written as D, which the regex
    // below also puts in place of the measured time.
    const auto ran = [&](int visible, int hidden, bool limited) {
        return "# HELP quarnel_records Datensätze des Laufs: angezeigt (visible) und versteckt "
               "(hidden).\n# TYPE quarnel_records gauge\nquarnel_records{" +
               labels + ",state=\"visible\"} " + std::to_string(visible) + "\nquarnel_records{" +
               labels + ",state=\"hidden\"} " + std::to_string(hidden) +
               "\n# HELP quarnel_run_success 1, wenn die Abfrage lief und ihre Zeilen gelesen "
               "wurden, sonst 0.\n# TYPE quarnel_run_success gauge\nquarnel_run_success{" +
               labels +
               "} 1\n# HELP quarnel_run_duration_seconds Dauer des Laufs vom Verbinden bis zu "
               "den beurteilten Datensätzen.\n# TYPE quarnel_run_duration_seconds gauge\n"
               "quarnel_run_duration_seconds{" +
               labels +
               "} D\n# HELP quarnel_row_limit_reached 1, wenn das Zeilenlimit das Ergebnis "
               "abgeschnitten hat, sonst 0.\n# TYPE quarnel_row_limit_reached gauge\n"
               "quarnel_row_limit_reached{" +
               labels + "} " + (limited ? "1" : "0") + "\n# EOF\n";
    };
    const std::string unknown_format = "Die Option --format kennt nur plain und openmetrics.";
    const struct {
        const char* from;
        const char* limit;
        std::vector<std::string> hidden;
        const char* args;
        int code;
        std::string out;
        // Empty means standard error must stay empty.
        std::string reason;  // the start of standard error
    } cases[] = {
        {"w", "100", {}, "1 --format openmetrics", kCheckWarning, ran(3, 0, false), ""},
        {"w", "100", {"a"}, "1 --format openmetrics", kCheckWarning, ran(2, 1, false), ""},
        {"w", "100", {"a", "b", "c"}, "1 --format openmetrics", kCheckOk, ran(0, 3, false), ""},
        {"w", "2", {}, "1 --format openmetrics", kCheckWarning, ran(2, 0, true), ""},
        {"w", "2", {"a", "b"}, "1 --format openmetrics", kCheckUnknown, ran(0, 2, true), ""},
        {"fehlt",
         "100",
         {},
         "1 --format openmetrics",
         kCheckUnknown,
         failed(labels),
         "Die Abfrage ist fehlgeschlagen: [SQLite]no such table: fehlt"},
        {"w",
         "100",
         {},
         "2 --format openmetrics",
         kCheckUnknown,
         failed("query=\"2\",description=\"Ruht\""),
         "Die Abfrage '002: Ruht' ist nicht aktiv."},
        {"w",
         "100",
         {},
         "1 --timeout 0 --format openmetrics",
         kCheckUnknown,
         failed("query=\"1\""),
         "Die Option --timeout braucht"},
        {"w",
         "100",
         {},
         "x --format openmetrics",
         kCheckUnknown,
         failed(""),
         "Die Option --check braucht"},
        {"w",
         "100",
         {},
         "1 --format json",
         kCheckUnknown,
         "QUARNEL UNKNOWN - " + unknown_format + "\n",
         unknown_format},
        {"w",
         "100",
         {},
         "1 --format",
         kCheckUnknown,
         "QUARNEL UNKNOWN - " + unknown_format + "\n",
         unknown_format},
        {"w",
         "100",
         {"a"},
         "1 --format plain",
         kCheckWarning,
         "QUARNEL WARNING - Lager \"Nord\" \\\\ Süd\\nZeile\\xFC: 2 angezeigt, 1 versteckt | "
         "visible=2 hidden=1\nb\t2\nc\t3\n",
         ""},
    };
    // Matches a duration with exactly three decimals, so a missing or differently formatted value
    // makes the comparison fail.
    const std::regex duration("(quarnel_run_duration_seconds\\{[^\n]*\\}) [0-9]+\\.[0-9]{3}\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.args) + " " + c.from + " " + c.limit);
        WriteBytes("Quarnel.ini", settings(c.from, c.limit));
        fs::remove("Quarnel-Property.txt");
        if (!c.hidden.empty()) {
            Mark(c.hidden, 1, 0);
        }
        const CheckRun run = Check(c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(std::regex_replace(run.out, duration, "$1 D\n"), c.out);
        if (c.reason.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.err.rfind("Quarnel: " + c.reason, 0), 0u) << run.err;
        }
    }
}

class CheckCommandServerTest : public CheckCommandTest,
                               public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        CheckCommandTest::SetUp();
        // The base setup runs first; the source named "Lager" then points at the server chosen by
        // the test parameter.
        UseBackend(GetParam(), "Lager", "");
    }
    bool IsPostgres() const { return GetParam() == kPostgres; }
};

// Each instance is named after its backend value.
INSTANTIATE_TEST_SUITE_P(Servers, CheckCommandServerTest, ::testing::Values(kPostgres, kMariaDB),
                         [](const auto& info) { return info.param; });

// The server fails at row 700 after it sent hundreds (PostgreSQL's cursor
// fetches blocks of 100, so there a fetch fails; MariaDB's driver reads the
// whole result with the statement); a statement that never ends is
// cancelled at the time limit.
TEST_P(CheckCommandServerTest, FetchErrorAndEndlessStatementAreUnknown) {
    // Returns when the server is not available or the setup has already failed.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // PostgreSQL gets a cursor source that fetches 100 rows at a time, so the error at row 700
    // comes during a later fetch.
    server_->MakeSource("Cursor", IsPostgres() ? "UseDeclareFetch = 1\nFetch = 100\n" : "");
    Settings().DBName = "Cursor";
    // Both sources give 1000 rows with id 1 to 1000.
    const std::string numbers = IsPostgres() ? "generate_series(1, 1000) AS g(id)"
                                             : "(SELECT seq AS id FROM seq_1_to_1000) AS g";
    // MariaDB's division by zero is NULL; a subquery with two rows fails.
    SaveLagerQuery("id",
                   IsPostgres() ? "1 / (id - 700)" : "(SELECT seq FROM seq_1_to_2 WHERE id = 700)",
                   numbers);
    CheckRun run = Check("1");
    EXPECT_EQ(run.code, kCheckUnknown);
    EXPECT_EQ(run.out.rfind("QUARNEL UNKNOWN - Die Abfrage ist fehlgeschlagen: ", 0), 0u)
        << run.out;
    EXPECT_NE(run.out.find(IsPostgres() ? "division by zero" : "Subquery returns more than 1 row"),
              std::string::npos)
        << run.out;

    // The second column never finishes, so only --timeout can end the statement.
    SaveLagerQuery("id", IsPostgres() ? "pg_sleep(600)::text" : "SLEEP(600)", numbers);
    const auto started = std::chrono::steady_clock::now();
    run = Check("1 --timeout 2");
    // The 60-second bound is well above the 2-second limit, so a check that waits for the full
    // sleep of 600 seconds fails.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_EQ(run.code, kCheckUnknown);
    EXPECT_EQ(run.out,
              "QUARNEL UNKNOWN - Die Abfrage wurde nach 2 Sekunden abgebrochen (Zeitlimit).\n");
    // No Quarnel-*.tmp file may stay in the run folder after the cancelled run.
    EXPECT_TRUE(platform::ListFiles((dir / "run").string(), "Quarnel-*.tmp").empty());
}

TEST_P(CheckCommandServerTest, StoppedServerCannotBeChecked) {
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // Set before SaveLagerQuery, so the saved file carries a limit of 100 rows.
    Settings().MaxNumRows = 100;
    SaveLagerQuery("k", "", "(SELECT 'offen' AS k) AS t");

    CheckRun run = Check("1");
    EXPECT_EQ(run.code, kCheckWarning) << run.err;
    EXPECT_EQ(run.out,
              "QUARNEL WARNING - Lager: 1 angezeigt, 0 versteckt | visible=1 hidden=0\noffen\n");

    // The same settings now point at a stopped server; both runs, before and after, go through the
    // same source.
    server_->Stop();
    run = Check("1");
    EXPECT_EQ(run.code, kCheckUnknown);
    EXPECT_EQ(
        run.err.rfind("Quarnel: Die Datenbankverbindung kann nicht geöffnet werden: Lager (", 0),
        0u)
        << run.err;
    EXPECT_TRUE(platform::ListFiles((dir / "run").string(), "Quarnel-*.tmp").empty());
}

}  // namespace
}  // namespace quarnel::testing
