/*
 * Tests for the key-value settings document that the free functions open, query, edit and save.
 * Each test writes raw bytes with WriteBytes, calls OpenKeyValueFile or CreateKeyValueFile, then
 * SelectGroup, ReadValue or WriteValue and finally CloseKeyValueFile, and checks the file's bytes
 * afterwards. Only one document is open at a time, and every call acts on it. A document that was
 * only read is not written back. A changed document is saved in a standard form. Other tests cover
 * locking against another holder, saves that survive a kill, byte-valued entries and the integer
 * helpers.
 */
#include "config/key_value_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/os.h"
#include "support/workspace.h"

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using platform::ListFiles;
using testing::KillMidWork;
using testing::ReadBytes;
using testing::WriteBytes;

using KeyValueFileTest = testing::Workspace;

// The UTF-8 mark. It counts as the file's encoding mark only when it is the file's first three
// bytes.
const std::string kBom = "\xEF\xBB\xBF";

// One read scenario: the file's exact bytes, the group to select, the key to read and the result
// ReadValue must give.
struct ReadCase {
    const char* what;
    std::string file;
    std::string group;
    std::string key;
    std::string expected;  // the default is "<default>"
};

// Every case starts from its own file and its own open, so state from one case cannot leak into
// the next.
TEST_F(KeyValueFileTest, ReadsLinesAsTheFormatDefines) {
    const std::vector<ReadCase> cases = {
        {"no blanks", "Main_X=10", "", "Main_X", "10"},
        {"blanks around", "Main_X   =   10   ", "", "Main_X", "10"},
        {"tab blanks", "\tMain_X\t=\t10\t", "", "main_x", "10"},
        {"header with leading blanks and tail", "  [GUI] tail\r\nX=1", "GUI", "X", "1"},
        {"header without bracket", "[Database\r\nDBName=dsn", "Database", "DBName", "dsn"},
        {"blanks inside brackets", "[ G ]\r\nk=1", " G ", "k", "1"},
        {"empty value is not the default", "[DB]\r\nMaxNumRows=", "DB", "MaxNumRows", ""},
        {"further equals signs", "k=a=b ; [c] = d", "", "k", "a=b ; [c] = d"},
        {"line without equals, LF", "Letters\nnext=1", "", "Letters", ""},
        {"line without equals, CR", "Letters\rnext=1", "", "next", "1"},
        {"line without equals, end of file", "x=1\r\nLetters  ", "", "Letters", ""},
        {"group case folded", "[gUi]\r\nk=1", "GuI", "k", "1"},
        {"key case folded", "[G]\r\nSomeKey=1", "G", "SOMEKEY", "1"},
        {"only A-Z fold", "[\xC4]\r\nk=1", "\xE4", "k", "<default>"},
        {"first of two keys wins", "[G]\r\nKey=1\r\nKEY=2", "G", "kEY", "1"},
        {"second header never selected", "[G]\r\na=1\r\n[g]\r\nb=2", "G", "b", "<default>"},
        {"section ends at next header", "[A]\r\n[B]\r\nk=1", "A", "k", "<default>"},
        {"top section", "k=top\r\n[G]\r\nk=group", "", "k", "top"},
        {"comments are skipped", "[G]\r\n;k=1\r\n  ; k=2\r\nk=3", "G", "k", "3"},
        {"blank runs and mixed ends", "\n\r\n[G]\r\r\n  \t \n\n k=1\n\r", "G", "k", "1"},
        {"missing key", "[G]\r\nk=1", "G", "other", "<default>"},
        {"two bytes are no mark", "\xEF\xBB=1", "", "\xEF\xBB", "1"},
        {"plain file keeps bytes", "k=\xE4\x80\xFF", "", "k", "\xE4\x80\xFF"},
        {"UTF-8 values are the file's bytes", kBom + "[Köln]\r\nOrt=Umsatz in € (Köln)", "köln",
         "ORT", "Umsatz in € (Köln)"},
        {"UTF-8 file with other bytes", kBom + "k=a\xE4\xC3", "", "k", "a\xE4\xC3"},
        {"UTF-8 mark is not in the first line", kBom + "k=1", "", "k", "1"},
        {"mark after a blank line is a line's bytes", "\r\n" + kBom + "[G]\r\nk=1", "",
         kBom + "[G]", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("case.ini", c.file);
        ASSERT_TRUE(OpenKeyValueFile("case.ini"));
        // The result is ignored on purpose, because the missing-group cases rely on a failed
        // select making every read return the default.
        SelectGroup(c.group);
        EXPECT_EQ(ReadValue(c.key, "<default>"), c.expected);
        CloseKeyValueFile();
        // CloseKeyValueFile is checked to leave the bytes untouched, including odd spacing, lone
        // CRs and marks, since nothing was written.
        EXPECT_EQ(ReadBytes("case.ini"), c.file) << "a document only read is not written";
    }
}

// One step of a rewrite case: select this group, then write this key and value.
struct Write {
    std::string group;
    std::string key;
    std::string value;
};

// Expected holds the whole file after close, so it covers header, entry and comment forms as well
// as line ends.
struct RewriteCase {
    const char* what;
    std::string file;
    std::vector<Write> writes;
    std::string expected;
};

// On save, entries become "key = value" lines and every line ends in CRLF. Blank lines are
// dropped, except where keeping one stops a plain file from starting with the UTF-8 mark. In the
// first case, the trailing blanks of an untouched value are kept even though its leading blanks
// go.
TEST_F(KeyValueFileTest, RewritesTheWholeDocumentInStandardForm) {
    const std::vector<RewriteCase> cases = {
        {"header and entry forms",
         "  [GUI] tail\r\nMain_X=10\r\n\r\nMain_Y   =   10   \r\n[Database\nLetters\n",
         {{"GUI", "Other", "1"}},
         "[GUI]\r\nMain_X = 10\r\nMain_Y = 10   \r\nOther = 1\r\n[Database]\r\nLetters = \r\n"},
        {"comment forms",
         ";text\r\n;  two\r\n; one\r\n",
         {{"", "k", "v"}},
         "; text\r\n;  two\r\n; one\r\nk = v\r\n"},
        {"replace keeps place and takes the caller's case",
         "[G]\r\nKey=1\r\nKEY=2\r\nz=0",
         {{"g", "key", "3"}},
         "[G]\r\nkey = 3\r\nKEY = 2\r\nz = 0\r\n"},
        {"new key after the section's comments",
         "[A]\r\na=1\r\n;c\r\n[B]\r\nb=1",
         {{"A", "n", "2"}},
         "[A]\r\na = 1\r\n; c\r\nn = 2\r\n[B]\r\nb = 1\r\n"},
        {"new group at the end",
         "[A]\r\na=1\r\n",
         {{"C", "x", "1"}, {"C", "y", "2"}},
         "[A]\r\na = 1\r\n[C]\r\nx = 1\r\ny = 2\r\n"},
        {"top section before the first header",
         "a=1\r\n[G]\r\nb=2",
         {{"", "c", "3"}},
         "a = 1\r\nc = 3\r\n[G]\r\nb = 2\r\n"},
        {"empty top section", "[G]\r\nb=2", {{"", "c", "3"}}, "c = 3\r\n[G]\r\nb = 2\r\n"},
        {"write to a duplicate name goes to the first",
         "[G]\r\na=1\r\n[G]\r\na=2",
         {{"G", "a", "9"}},
         "[G]\r\na = 9\r\n[G]\r\na = 2\r\n"},
        {"values are written as given",
         "",
         {{"G", "k", " v "}, {"G", "e", ""}},
         "[G]\r\nk =  v \r\ne = \r\n"},
        {"plain bytes stay bytes", "", {{"\xC4", "k", "\x80\xFF"}}, "[\xC4]\r\nk = \x80\xFF\r\n"},
        {"UTF-8 mark alone", kBom, {{"G", "k", "Müller"}}, kBom + "\r\n[G]\r\nk = Müller\r\n"},
        {"UTF-8 names and values as they stand",
         kBom + "\r\n[Ä]\r\nx=1\r\n",
         {{"Ä", "ü", "€"}},
         kBom + "\r\n[Ä]\r\nx = 1\r\nü = €\r\n"},
        {"plain document never starts with the mark",
         "\r\n" + kBom + "[G]\r\nk=1",
         {{"", "z", "1"}},
         "\r\n" + kBom + "[G] = \r\nk = 1\r\nz = 1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("case.ini", c.file);
        ASSERT_TRUE(OpenKeyValueFile("case.ini"));
        for (const auto& w : c.writes) {
            SelectGroup(w.group);
            WriteValue(w.key, w.value);
        }
        // The file is written only here, so every write in the case lands in one saved document.
        CloseKeyValueFile();
        EXPECT_EQ(ReadBytes("case.ini"), c.expected);
    }
}

// Values are stored as given but read back trimmed, both before and after a save. The default is
// returned untouched.
TEST_F(KeyValueFileTest, WrittenValuesReadBackTrimmed) {
    ASSERT_TRUE(CreateKeyValueFile("new.ini"));
    SelectGroup("G");
    WriteValue("k", " \tv \t");
    WriteValue("bytes", "\x01\x80\xFF");
    // The read comes before the close, so trimming happens at read time and does not depend on a
    // save and reopen.
    EXPECT_EQ(ReadValue("k", "d"), "v");
    CloseKeyValueFile();
    ASSERT_TRUE(OpenKeyValueFile("new.ini"));
    ASSERT_TRUE(SelectGroup("G"));
    EXPECT_EQ(ReadValue("k", "d"), "v");
    EXPECT_EQ(ReadValue("bytes", "d"), "\x01\x80\xFF");
    EXPECT_EQ(ReadValue("missing", " d "), " d ") << "the default comes back untrimmed";
    CloseKeyValueFile();
}

// A select that finds no group returns false and leaves a pending group. Reads from it give
// defaults, and only a write adds it to the document.
TEST_F(KeyValueFileTest, PendingGroupReadsDefaultsAndIsCreatedByAWrite) {
    WriteBytes("doc.ini", "[A]\r\nk=1\r\n");
    ASSERT_TRUE(OpenKeyValueFile("doc.ini"));
    ASSERT_TRUE(SelectGroup("A"));
    EXPECT_FALSE(SelectGroup("New"));
    // Because the pending group replaces "A", "k" is not found even though it exists in "A".
    EXPECT_EQ(ReadValue("k", "d"), "d") << "a pending group hides the previous one";
    CloseKeyValueFile();
    EXPECT_EQ(ReadBytes("doc.ini"), "[A]\r\nk=1\r\n");

    ASSERT_TRUE(OpenKeyValueFile("doc.ini"));
    // "Dropped" is replaced by "New" before any write, so it never appears in the saved file.
    EXPECT_FALSE(SelectGroup("Dropped"));
    EXPECT_FALSE(SelectGroup("New"));
    WriteValue("x", "1");
    // The first write created "New", so the select now succeeds, and it ignores case.
    EXPECT_TRUE(SelectGroup("new"));
    EXPECT_EQ(ReadValue("X", "d"), "1");
    EXPECT_FALSE(SelectGroup("Gone"));
    // With a document open, the top section can always be selected, even when it has no entries
    // yet. A write to it goes before the first header.
    EXPECT_TRUE(SelectGroup(""));
    WriteValue("top", "2");
    CloseKeyValueFile();
    EXPECT_EQ(ReadBytes("doc.ini"), "top = 2\r\n[A]\r\nk = 1\r\n[New]\r\nx = 1\r\n");
}

// A created document starts empty and ignores the old file's contents. The old file stays until
// close, and close replaces it even when nothing was written.
TEST_F(KeyValueFileTest, CreatedDocumentReplacesTheFileOnlyOnCloseAndKeepsWriteOrder) {
    WriteBytes("doc.ini", "[Old]\r\nk=1\r\n");
    ASSERT_TRUE(CreateKeyValueFile("doc.ini"));
    EXPECT_EQ(ReadBytes("doc.ini"), "[Old]\r\nk=1\r\n");
    EXPECT_FALSE(SelectGroup("Old"));
    EXPECT_TRUE(CloseKeyValueFile());
    EXPECT_EQ(ReadBytes("doc.ini"), "");

    ASSERT_TRUE(CreateKeyValueFile("doc.ini"));
    // "B" comes around twice. The second pass writes into the existing "B" group, so groups keep
    // the order of their first write.
    for (const char* group : {"B", "A", "B"}) {
        SelectGroup(group);
        WriteValue(std::string("k") + group, "1");
        WriteValue("shared", group);
    }
    CloseKeyValueFile();
    EXPECT_EQ(ReadBytes("doc.ini"),
              "[B]\r\nkB = 1\r\nshared = B\r\n[A]\r\nkA = 1\r\nshared = A\r\n");
}

// A failed open still leaves an empty document. It creates the missing file on close only if
// something was written.
TEST_F(KeyValueFileTest, FailedOpenCreatesTheFileOnlyWhenWritten) {
    EXPECT_FALSE(OpenKeyValueFile("missing.ini"));
    EXPECT_FALSE(SelectGroup("G"));
    EXPECT_EQ(ReadValue("k", "d"), "d");
    CloseKeyValueFile();
    EXPECT_FALSE(fs::exists("missing.ini"));

    // The mode of the last create is the mode of a file created on close.
    ASSERT_TRUE(CreateKeyValueFile("secret.ini", 0600));
    CloseKeyValueFile();
    // No document exists for this path, so the 0600 mode from the create above decides the new
    // file's permissions.
    EXPECT_FALSE(OpenKeyValueFile("missing.ini"));
    SelectGroup("G");
    WriteValue("k", "v");
    CloseKeyValueFile();
    EXPECT_EQ(ReadBytes("missing.ini"), "[G]\r\nk = v\r\n");
    EXPECT_EQ(fs::status("missing.ini").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
}

// When the create fails there is no document at all. Selects fail, even of the top section, writes
// do nothing, reads give the default and close touches nothing.
TEST_F(KeyValueFileTest, WithoutADocumentNothingHappens) {
    EXPECT_FALSE(CreateKeyValueFile("no/such/dir.ini"));
    EXPECT_FALSE(SelectGroup("G"));
    EXPECT_FALSE(SelectGroup(""));
    WriteValue("k", "v");
    EXPECT_EQ(ReadValue("k", "d"), "d");
    CloseKeyValueFile();
    EXPECT_FALSE(fs::exists("no"));
    // A second close with nothing open must be harmless.
    CloseKeyValueFile();
}

// Another holder keeps the file open for writing. Our open still reads it and edits stay in
// memory, but the save fails and the file stays as it was.
TEST_F(KeyValueFileTest, DocumentHeldElsewhereIsReadButNeverWritten) {
    const std::string original = "[G]\r\nk=1\r\n\r\n";
    WriteBytes("doc.ini", original);
    platform::DocumentFile other;
    std::string contents;
    ASSERT_EQ(platform::OpenDocument("doc.ini", other, contents), platform::OpenResult::ReadWrite);

    ASSERT_TRUE(OpenKeyValueFile("doc.ini"));
    ASSERT_TRUE(SelectGroup("G"));
    EXPECT_EQ(ReadValue("k", "d"), "1");
    WriteValue("k", "2");
    EXPECT_EQ(ReadValue("k", "d"), "2");
    // Close returns false because the file could not be written.
    EXPECT_FALSE(CloseKeyValueFile());
    EXPECT_EQ(ReadBytes("doc.ini"), original);
    // Create refuses the path while another holder has it, so the file is not emptied.
    EXPECT_FALSE(CreateKeyValueFile("doc.ini"));
    EXPECT_EQ(ReadBytes("doc.ini"), original);
    platform::CloseDocument(other);

    // While a document is open, no one else writes its file.
    ASSERT_TRUE(OpenKeyValueFile("doc.ini"));
    // The roles are reversed here: while our document is open, the other holder only gets
    // read-only access.
    ASSERT_EQ(platform::OpenDocument("doc.ini", other, contents), platform::OpenResult::ReadOnly);
    platform::CloseDocument(other);
    CloseKeyValueFile();
}

// The save goes through the symlink to the real file. The link stays a link and the target keeps
// its 0600 permissions.
TEST_F(KeyValueFileTest, RewriteFollowsALinkAndKeepsTheMode) {
    fs::create_directory("real");
    WriteBytes("real/Quarnel.ini", "k=1\r\n");
    fs::permissions("real/Quarnel.ini", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real/Quarnel.ini", "Quarnel.ini");
    ASSERT_TRUE(OpenKeyValueFile("Quarnel.ini"));
    WriteValue("k", "2");
    CloseKeyValueFile();
    EXPECT_TRUE(fs::is_symlink("Quarnel.ini"));
    EXPECT_EQ(ReadBytes("real/Quarnel.ini"), "k = 2\r\n");
    EXPECT_EQ(fs::status("real/Quarnel.ini").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Opening a second document first saves the changed one, then the second one's top section can be
// read right away.
TEST_F(KeyValueFileTest, OpeningAnotherDocumentWritesTheFirst) {
    WriteBytes("a.ini", "k=1");
    WriteBytes("b.ini", "k=2");
    ASSERT_TRUE(OpenKeyValueFile("a.ini"));
    WriteValue("k", "3");
    ASSERT_TRUE(OpenKeyValueFile("b.ini"));
    EXPECT_EQ(ReadBytes("a.ini"), "k = 3\r\n");
    EXPECT_EQ(ReadValue("k", "d"), "2");
    CloseKeyValueFile();
    // b.ini was only read, so its closing keeps its original unspaced form.
    EXPECT_EQ(ReadBytes("b.ini"), "k=2");
}

// A large document checks that group order is kept and that lookups fold case and take the first
// match.
TEST_F(KeyValueFileTest, ManyGroupsKeepTheirOrderAndFirstMatch) {
    std::string file;
    for (int i = 0; i < 20000; ++i) {
        file += "[Rec" + std::to_string(i) + "]\r\nCRC=" + std::to_string(i) + "\r\n";
    }
    // This duplicate of Rec5 in other case sits at the very end. No select ever reaches it, and it
    // is saved unchanged.
    file += "[rec5]\r\nCRC=dup\r\n";
    WriteBytes("Quarnel-Property.txt", file);
    ASSERT_TRUE(OpenKeyValueFile("Quarnel-Property.txt"));
    for (int i = 0; i < 20000; i += 999) {
        ASSERT_TRUE(SelectGroup("REC" + std::to_string(i)));
        EXPECT_EQ(ReadValue("crc", ""), std::to_string(i));
    }
    ASSERT_TRUE(SelectGroup("rec5"));
    EXPECT_EQ(ReadValue("CRC", ""), "5");
    EXPECT_FALSE(SelectGroup("Rec20000"));
    // The write goes to the pending Rec20000, which is added after the last group, past the
    // duplicate.
    WriteValue("CRC", "new");
    ASSERT_TRUE(SelectGroup("Rec19999"));
    WriteValue("Till", "1");
    CloseKeyValueFile();
    const std::string written = ReadBytes("Quarnel-Property.txt");
    // rfind with start 0 checks that the file starts with this text.
    EXPECT_EQ(written.rfind("[Rec0]\r\nCRC = 0\r\n[Rec1]\r\n", 0), 0u);
    const std::string tail =
        "[Rec19999]\r\nCRC = 19999\r\nTill = 1\r\n[rec5]\r\nCRC = dup\r\n[Rec20000]\r\nCRC = "
        "new\r\n";
    ASSERT_GT(written.size(), tail.size());
    // The tail shows that "Till" went into Rec19999's own section, and that the new group follows
    // the duplicate.
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
}

// A document that matches its groups exactly tells "abc" from "ABC", in a
// file it read and in one it creates; key names still fold.
TEST_F(KeyValueFileTest, ExactGroupsMatchByteForByteAndKeysStillFold) {
    const std::string file = "[abc]\r\nKey = 1\r\n[ABC]\r\nkey = 2\r\n";
    WriteBytes("exact.txt", file);
    // With GroupMatch::Exact, "abc" and "ABC" are two different groups, and each can be selected.
    ASSERT_TRUE(OpenKeyValueFile("exact.txt", GroupMatch::Exact));
    ASSERT_TRUE(SelectGroup("ABC"));
    EXPECT_EQ(ReadValue("KEY", "<default>"), "2");
    ASSERT_TRUE(SelectGroup("abc"));
    EXPECT_EQ(ReadValue("key", "<default>"), "1");
    // "Abc" matches neither spelling exactly, so it becomes pending. The following write creates a
    // third group at the end.
    EXPECT_FALSE(SelectGroup("Abc"));
    EXPECT_EQ(ReadValue("key", "<default>"), "<default>");
    WriteValue("key", "3");
    ASSERT_TRUE(CloseKeyValueFile());
    EXPECT_EQ(ReadBytes("exact.txt"),
              "[abc]\r\nKey = 1\r\n[ABC]\r\nkey = 2\r\n[Abc]\r\nkey = 3\r\n");

    // The settings file's way: the first of the three for every spelling.
    ASSERT_TRUE(OpenKeyValueFile("exact.txt"));
    ASSERT_TRUE(SelectGroup("ABC"));
    // Without Exact, "ABC" folds to the first of the three groups, which holds 1.
    EXPECT_EQ(ReadValue("key", "<default>"), "1");
    CloseKeyValueFile();

    // In a created document, Exact mode turns "x" and "X" into two groups. The second "x"
    // overwrites the first group's entry.
    ASSERT_TRUE(CreateKeyValueFile("new.txt", 0644, GroupMatch::Exact));
    for (const char* name : {"x", "X", "x"}) {
        SelectGroup(name);
        WriteValue("k", name);
    }
    ASSERT_TRUE(CloseKeyValueFile());
    EXPECT_EQ(ReadBytes("new.txt"), "[x]\r\nk = x\r\n[X]\r\nk = X\r\n");
}

// Opens the file, rewrites it with one probe entry and returns its bytes.
std::string Rewrite(const std::string& path) {
    // After an open, the top section is selected. The probe below therefore lands before any
    // header, and every case is rewritten at least once.
    EXPECT_TRUE(OpenKeyValueFile(path));
    SelectGroup("");
    WriteValue("probe", "1");
    EXPECT_TRUE(CloseKeyValueFile());
    return ReadBytes(path);
}

// Saving a document that was already saved must give the same bytes again. Each case also checks
// how its entries read back after the saves.
TEST_F(KeyValueFileTest, RewritingAgainChangesNothing) {
    // Inputs that once read back differently after a rewrite come first.
    const std::vector<ReadCase> cases = {
        {"mark after a blank line", "\r\n" + kBom + "[G]\r\nk=1\r\n", "", kBom + "[G]", ""},
        {"mark after blanks", "  " + kBom + "=x\r\n[G]\r\nk=1", "", kBom, "x"},
        {"mark alone after a tab", "\t" + kBom + "\r\n", "", kBom, ""},
        {"mark in a UTF-8 file", kBom + "\r\n" + kBom + "[G]\r\nk=1", "", kBom + "[G]", ""},
        {"empty", "", "", "probe", "1"},
        {"UTF-8 mark only", kBom, "", "probe", "1"},
        {"odd spacing", "[G]\r\n;c\r\n\r\n  k = v  \r\n[g]\r\nk=2\r\nLetters", "G", "k", "v"},
        {"NUL bytes", std::string("k=\0v\r\n[\0]\r\n\0=\0", 14), std::string(1, '\0'),
         std::string(1, '\0'), std::string(1, '\0')},
        {"empty names", "[]\r\n=\r\n;\r\n; \r\n[ ]\r\n [x]]\r\n", "x", "probe", "<default>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("doc.ini", c.file);
        const std::string first = Rewrite("doc.ini");
        // A second save must reproduce the first save's bytes exactly.
        EXPECT_EQ(Rewrite("doc.ini"), first);
        ASSERT_TRUE(OpenKeyValueFile("doc.ini"));
        // No group is selected yet, so this reads the top section, where the probe was written.
        EXPECT_EQ(ReadValue("probe", "d"), "1");
        SelectGroup(c.group);
        EXPECT_EQ(ReadValue(c.key, "<default>"), c.expected);
        CloseKeyValueFile();
    }
}

// Byte-valued entries round-trip in both file kinds. A plain file stores the bytes as they are. A
// UTF-8 file stores each byte as the character with that code point, so 0xE4 is saved as the two
// bytes C3 A4.
TEST_F(KeyValueFileTest, ByteValuesRoundTripInBothModes) {
    std::string bytes;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        bytes += static_cast<char>(byte);
    }
    bytes += "printable ~";
    for (const std::string& start : {std::string(), kBom}) {
        SCOPED_TRACE(start.empty() ? "plain" : "UTF-8");
        WriteBytes("doc.ini", start);
        ASSERT_TRUE(OpenKeyValueFile("doc.ini"));
        SelectGroup("G");
        WriteByteValue("bytes", bytes);
        WriteByteValue("one", "\xE4");
        // WriteValue stores text bytes unchanged in both modes. Only the byte-value calls convert.
        WriteValue("text", "Müller");
        EXPECT_EQ(ReadByteValue("bytes", "d"), bytes);
        ASSERT_TRUE(CloseKeyValueFile());
        const std::string file = ReadBytes("doc.ini");
        EXPECT_NE(file.find(start.empty() ? "one = \xE4\r\n" : "one = \xC3\xA4\r\n"),
                  std::string::npos);
        EXPECT_NE(file.find("text = Müller\r\n"), std::string::npos);

        ASSERT_TRUE(OpenKeyValueFile("doc.ini"));
        ASSERT_TRUE(SelectGroup("G"));
        EXPECT_EQ(ReadByteValue("bytes", "d"), bytes);
        EXPECT_EQ(ReadByteValue("one", "d"), "\xE4");
        EXPECT_EQ(ReadValue("text", "d"), "Müller");
        // A missing key returns the default unchanged, blanks included.
        EXPECT_EQ(ReadByteValue("missing", " d "), " d ");
        CloseKeyValueFile();
    }
    // In a UTF-8 file, what is no character below U+0100 is no byte value.
    WriteBytes("doc.ini", kBom + "a=€\r\nb=\xE4");
    ASSERT_TRUE(OpenKeyValueFile("doc.ini"));
    EXPECT_EQ(ReadByteValue("a", "d"), "");
    EXPECT_EQ(ReadByteValue("b", "d"), "");
    CloseKeyValueFile();
}

// A document of 20000 groups, every value filled with `fill`.
void WriteBigDocument(char fill) {
    const std::string value(40, fill);
    for (int i = 0; i < 20000; ++i) {
        SelectGroup("R" + std::to_string(i));
        WriteValue("CRC", value);
    }
}

// A save killed at any moment must leave either the old or the new file whole. At most one whole
// temporary copy may remain, and the next open removes it.
TEST_F(KeyValueFileTest, KilledMidSaveLeavesTheOldOrTheNewFileWhole) {
    // The "fast" death-test style is set before KillMidWork runs the work.
    GTEST_FLAG_SET(death_test_style, "fast");
    std::string versions[2];
    // These two saves build the only two files a killed save may leave behind: one filled with 'a'
    // and one with 'b'.
    for (int v = 0; v < 2; ++v) {
        ASSERT_TRUE(CreateKeyValueFile("Quarnel.ini", 0600));
        WriteBigDocument(v == 0 ? 'a' : 'b');
        ASSERT_TRUE(CloseKeyValueFile());
        versions[v] = ReadBytes("Quarnel.ini");
    }
    const auto whole = [&](const std::string& bytes) {
        return bytes == versions[0] || bytes == versions[1];
    };
    // A fixed seed gives the same kill delays on every run.
    std::mt19937 random(2024);
    for (int round = 0; round < 25; ++round) {
        const int delay = std::uniform_int_distribution<int>(0, 60000)(random);
        int v = 0;
        // Each call alternates between a fresh create with 'a' and an edit of the existing file to
        // 'b'. Both save paths are therefore killed at varied points.
        KillMidWork(delay, [&v] {
            // A new document over the old file, as the conversion writes
            // it, then an edit of the file as it stands.
            if (v == 0) {
                CreateKeyValueFile("Quarnel.ini", 0600);
            } else {
                OpenKeyValueFile("Quarnel.ini");
            }
            WriteBigDocument(v == 0 ? 'a' : 'b');
            CloseKeyValueFile();
            v = 1 - v;
        });
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_TRUE(whole(ReadBytes("Quarnel.ini")));
        // The only visible file left behind is the settings file itself.
        EXPECT_EQ(ListFiles(".", "*"), std::vector<std::string>{"Quarnel.ini"});
        // At most the one whole copy killed between its link and its rename,
        // which the next holder removes.
        for (const std::string& name : ListFiles(".", ".*")) {
            EXPECT_EQ(name, ".Quarnel.ini.new");
            EXPECT_TRUE(whole(ReadBytes(name)));
        }
        // Opening and closing the file again must clear the leftover copy.
        ASSERT_TRUE(OpenKeyValueFile("Quarnel.ini"));
        CloseKeyValueFile();
        EXPECT_EQ(ListFiles(".", ".*"), std::vector<std::string>{});
    }
}

// FormatInteger gives plain decimal text, with a minus sign for negatives and no padding, down to
// the int32 extremes.
TEST(KeyValueNumbers, FormatInteger) {
    EXPECT_EQ(FormatInteger(0), "0");
    EXPECT_EQ(FormatInteger(7), "7");
    EXPECT_EQ(FormatInteger(-42), "-42");
    EXPECT_EQ(FormatInteger(std::numeric_limits<std::int32_t>::max()), "2147483647");
    EXPECT_EQ(FormatInteger(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

// ParseInteger skips leading blanks, takes one optional sign and then digits up to the first
// non-digit. For example, "12abc" gives 12, and "+-1" or "- 1" give 0. With no digits the result
// is 0. Values past the int32 range clamp to its limits, so "2147483648" gives 2147483647.
TEST(KeyValueNumbers, ParseInteger) {
    const struct {
        std::string text;
        std::int32_t expected;
    } cases[] = {
        {"0", 0},
        {"123", 123},
        {"  \t-42", -42},
        {"+17", 17},
        {"007", 7},
        {"12abc", 12},
        {"1 2", 1},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"+-1", 0},
        {"- 1", 0},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", 2147483647},
        {"99999999999999999999999", 2147483647},
        {"-2147483649", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseInteger(c.text), c.expected) << '"' << c.text << '"';
    }
    // Formatting and then parsing gives back each value, negatives included.
    for (std::int32_t value : {0, 1, -1, 1000, -65536}) {
        EXPECT_EQ(ParseInteger(FormatInteger(value)), value);
    }
}

}  // namespace
}  // namespace quarnel
