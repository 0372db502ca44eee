// The forms of the files: CSV quoting, JSON escapes, the code page 437 mapping, the faults a
// reader finds with their line and column, and the command lines that are usage errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "exchange/exchange_command_line.h"
#include "exchange/exchange_text.h"
#include "exchange_support.h"

namespace korva {
namespace {

using testing::AsBytes;
using testing::Lines;
using testing::MakeUser;
using testing::RunExchangeOn;
using testing::ScratchBoard;

// Puts all 256 codes through AppendExchangeText in one string and brings them back with
// ExchangeTextToCodes. Comparing the whole string shows that no two codes share a character, since
// a shared one could come back as only one of them.
TEST(ExchangeText, EveryCodeIsOneCharacterOfItsOwnAndBack) {
  std::string all;
  for (int code = 0; code < 256; ++code)
    all += static_cast<char>(code);
  std::string text;
  // The length is given as 256 because the first byte is code 0: a length found by looking for a
  // terminator would be 0.
  AppendExchangeText(text, std::span(reinterpret_cast<const std::uint8_t*>(all.data()), 256));
  std::string codes, bad;
  ASSERT_TRUE(ExchangeTextToCodes(text, codes, bad)) << bad;
  EXPECT_EQ(codes, all);
  // Control codes are written as visible characters, so code 13 becomes U+266A and not a carriage
  // return. A control code in a field therefore cannot break a row or a line of the export.
  EXPECT_EQ(ExchangeCharacter(0), "\u2400");
  EXPECT_EQ(ExchangeCharacter(1), "\u263A");
  EXPECT_EQ(ExchangeCharacter(13), "\u266A");
  EXPECT_EQ(ExchangeCharacter(130), "\u00E9");
  // A character can be well-formed UTF-8 and still have no code. The third argument then receives
  // the text that names it, which the readers' fault messages repeat.
  EXPECT_FALSE(ExchangeTextToCodes("\u20AC", codes, bad));
  EXPECT_EQ(bad, "U+20AC (\u20AC)");
  // 0xC3 opens a sequence of two bytes and nothing follows it, so the good "a" before it does not
  // save the text.
  EXPECT_FALSE(ExchangeTextToCodes("a\xC3", codes, bad));  // a broken sequence
  // A raw line feed is refused although code 10 came through the round trip above: that code has
  // another character of its own.
  EXPECT_FALSE(ExchangeTextToCodes("\n", codes, bad));
}

using ExchangeFormsTest = testing::ExchangeTest;

TEST_F(ExchangeFormsTest, CsvQuotesCommasQuotesAndLeadingBlanks) {
  // Each text field tries one reason for quoting: a comma, quotes, leading blanks. The plain
  // comment and the stem have none and must come out bare.
  UserRecord r = MakeUser("JO,HN", "SAY \"HI\"");
  r.SetCallingFrom("  Boise");
  r.SetComments("plain");
  r.SetUserFileStem("JS123456");
  board.WriteUserLog({r});
  const std::vector<std::string> lines = Lines(Export("csv"));
  ASSERT_EQ(lines.size(), 2u);
  // A quote inside a quoted value is doubled, so SAY "HI" becomes "SAY ""HI""". The leading blanks
  // stay inside the quotes. The row begins with the record number, counted from 1.
  EXPECT_EQ(
      lines[1],
      "1,2,0,JS123456,\"JO,HN\",\"SAY \"\"HI\"\"\",SECRET,\"  Boise\",60,10,0,0,0,0,0,01-05-1991,"
      "10:15:00,09-15-1993,21:07:00,12,0,plain,no,Normal Access");
}

TEST_F(ExchangeFormsTest, CsvValuesHoldLineEndsAndTheFaultsKeepTheirLines) {
  board.WriteUserLog({MakeUser("ANN", "LEE"), MakeUser("BOB", "RAY"), MakeUser("CY", "YU")});
  // Record 2's comment runs over two lines, so record 3's row begins on line 4.
  const testing::ExchangeRun run =
      Import("c.csv",
             "Record,Comments\r\n1,\"a, \"\"quoted\"\" comment\"\r\n2,\"two\r\nlines\"\r\n"
             "3,12345678901234567890123456\r\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("c.csv:3: column 2 (Comments): U+000D has no code page 437 form"),
            std::string::npos)
      << run.err;
  // The digits run to 26, one more than the field takes. Both bad rows are reported in one run, so
  // the first fault does not end the check.
  EXPECT_NE(run.err.find("c.csv:5: column 2 (Comments): 26 characters, and the field takes 25"),
            std::string::npos)
      << run.err;
  // Record 1's row is good, doubled quotes and all, but the import is all or nothing: two bad rows
  // keep it out as well.
  EXPECT_NE(run.err.find("2 bad row(s); nothing was imported"), std::string::npos);
}

TEST_F(ExchangeFormsTest, CsvFaultsOfForm) {
  board.WriteUserLog({MakeUser("ANN", "LEE")});
  struct Case {
    const char* text;
    const char* fault;
  } cases[] = {
      {"Record,Nickname\r\n", "f.csv:1: column 2: unknown column \"Nickname\""},
      {"Comments\r\n", "f.csv:1: the header has no Record column"},
      {"Record,Comments,Comments\r\n", "f.csv:1: column 3: column Comments appears twice"},
      {"Record,Comments\r\n1,\"x\"y\r\n", "f.csv:2: column 2 (Comments): text after the closing"},
      {"Record,Comments\r\n1,x\"y\r\n", "f.csv:2: column 2 (Comments): a quote inside a value"},
      {"Record,Comments\r\n1,\"open\r\n", "f.csv:2: column 2 (Comments): the quoted value is not"},
      {"Record,Comments\r\n1,a,b\r\n", "f.csv:2: 3 values, and the header has 2"},
      {"Record,Comments\r\n7,a\r\n", "f.csv:2: column 1 (Record): there is no record 7"},
      {"Record,Comments\r\nx1,a\r\n", "f.csv:2: column 1 (Record): \"x1\" is not a record"},
      {"", "f.csv:1: the file is empty"},
  };
  // One log serves all the cases, because a refused file leaves it as it was. The expected texts
  // are only the beginnings of some messages, hence the search and not a comparison.
  for (const Case& c : cases) {
    const testing::ExchangeRun run = Import("f.csv", c.text);
    EXPECT_EQ(run.status, 1) << c.text;
    EXPECT_NE(run.err.find(c.fault), std::string::npos) << c.text << "\n" << run.err;
  }
}

TEST_F(ExchangeFormsTest, JsonEscapesOnTheWayOutAndIn) {
  UserRecord r = MakeUser("Q\"UOTE", "BACK\\SLASH");
  r.SetComments("\x01\x0D\x7F\x82");
  board.WriteUserLog({r});
  // The JSON export has no header line, so record 1 is at index 0, where a CSV export has its
  // column names.
  const std::string line = Lines(Export("json"))[0];
  EXPECT_NE(line.find("\"FirstName\":\"Q\\\"UOTE\",\"LastName\":\"BACK\\\\SLASH\""),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("\"Comments\":\"\u263A\u266A\u2302\u00E9\""), std::string::npos) << line;

  // \u escapes, a surrogate pair with no code page 437 form, and controls.
  const testing::ExchangeRun run =
      Import("j.jsonl",
             "{\"Record\":1,\"CallingFrom\":\"\\u0041\\u00e9\\/\\\"x\\\\\"}\n"
             "{\"Record\":1,\"Comments\":\"\\ud83d\\ude00\"}\n"
             "{\"Record\":1,\"Password\":\"a\\nb\"}\n"
             "{\"Record\":1,\"Comments\":\"\\ud83d\"}\n"
             "{\"Record\":1,\"Comments\":[1]}\n"
             "{\"Record\":1} trailing\n"
             "{\"Comments\":\"x\"}\n",
             true);
  // One bad line is enough for status 1, even in a dry run. The change of the good first line is
  // still printed on standard output, apart from the faults.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(
      run.out.find(
          "Record 1 (Q\"UOTE BACK\\SLASH): CallingFrom \"Dayton, OH\" -> \"A\u00E9/\\\"x\\\\\""),
      std::string::npos)
      << run.out;
  const char* faults[] = {
      "j.jsonl:2: Comments: U+1F600 (\U0001F600) has no code page 437 form",
      "j.jsonl:3: Password: U+000A has no code page 437 form",
      "j.jsonl:4: byte 31: a lone surrogate",
      "j.jsonl:5: byte 24: a value must be a string, a number or null",
      "j.jsonl:6: byte 14: text after the object on its line",
      "j.jsonl:7: the object has no Record",
  };
  for (const char* fault : faults)
    EXPECT_NE(run.err.find(fault), std::string::npos) << fault << "\n" << run.err;
}

TEST_F(ExchangeFormsTest, ValuesOutsideTheEditorsRangeAreRefused) {
  UserRecord r = MakeUser("JOHN", "SMITH");
  board.WriteUserLog({r, MakeUser("ANN", "LEE")});
  // Most limits are tried one step past the edge: 1000 after 999, 1441 after 1440, 2147483648
  // after the largest 32-bit integer. Others have the right form and still fail, such as February
  // 30, or a valid stem that is not the record's own. Deleted and UserLevel follow from other
  // cells, so a value that contradicts those is refused.
  struct Case {
    const char* column;
    const char* value;
    const char* fault;
  } cases[] = {
      {"SecurityLevel", "1000", "1000 is outside 0 to 999"},
      {"AccessLevel", "1441", "1441 is outside 0 to 1440"},
      {"AccessLevel", "-1", "-1 is outside 0 to 1440"},
      {"AccessLevel", "60.5", "\"60.5\" is not a whole number"},
      {"Downloads", "2147483648", "2147483648 is outside 0 to 2147483647"},
      {"DeletionFlag", "1", "1 is no mark"},
      {"LastName", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "26 characters, and the field takes 25"},
      {"Password", "ABCDEFGHIJKLMNOPQRSTUVWXY", "25 characters, and the field takes 24"},
      {"Comments", "\u20AC", "U+20AC (\u20AC) has no code page 437 form"},
      {"Comments", "a\u263Ab", "control code 1"},
      {"FirstName", "MARY", "the first letter of a first name stays \"J\""},
      {"FirstName", "", "a user needs a first name"},
      {"DateLastOn", "02-30-2024", "is not a date mm-dd-yyyy"},
      {"DateLastOn", "2024-01-02", "is not a date mm-dd-yyyy"},
      {"TimeLastOn", "24:00:00", "is not a time hh:mm:ss"},
      {"UserFileStem", "AB.C1234", "is not a file-name stem"},
      {"UserFileStem", "JS123456", "the import does not change UserFileStem"},
      {"DateFirstOn", "01-06-1991", "the import does not change DateFirstOn"},
      {"TimeFirstOn", "10:15:01", "the import does not change TimeFirstOn"},
      {"Deleted", "yes", "but the row makes it \"no\""},
      {"UserLevel", "SysOp", "but the row makes it \"Normal Access\""},
      {"LogVersion", "1", "record 1 keeps a log version of 2 or more"},
  };
  for (const Case& c : cases) {
    // The value is quoted in each case, so that the empty first name is an explicit empty cell and
    // no value can upset the form of the row.
    const std::string text = std::string("Record,") + c.column + "\r\n1,\"" + c.value + "\"\r\n";
    const testing::ExchangeRun run = Import("v.csv", text);
    EXPECT_EQ(run.status, 1) << c.column << " " << c.value;
    const std::size_t at = run.err.find(std::string("v.csv:2: column 2 (") + c.column + "): ");
    EXPECT_NE(at, std::string::npos) << c.column << " " << c.value << "\n" << run.err;
    // The search starts at the place found above, so the reason must come after the right column
    // and cannot be matched by an earlier message.
    EXPECT_NE(run.err.find(c.fault, at), std::string::npos) << c.column << " " << c.value << "\n"
                                                            << run.err;
  }
  // Within the ranges: taken, first letter kept.
  const testing::ExchangeRun run = Import("v.csv",
                                          "Record,FirstName,SecurityLevel,DateLastOn,UserLevel\r\n"
                                          "1,JACK,999,02-29-2024,SysOp\r\n");
  EXPECT_EQ(run.status, 0) << run.err;
  board.WriteFile("out.csv", {});
  const std::string exported = Lines(Export("csv"))[1];
  // The quote before D is there because the place MakeUser gives, Dayton, OH, has a comma in it.
  EXPECT_NE(exported.find(",JACK,SMITH,SECRET,\"D"), std::string::npos);
  EXPECT_NE(exported.find(",999,"), std::string::npos);
  EXPECT_NE(exported.find(",02-29-2024,"), std::string::npos);
}

TEST_F(ExchangeFormsTest, ARecordChangedByTwoRowsIsRefused) {
  board.WriteUserLog({MakeUser("ANN", "LEE"), MakeUser("BOB", "RAY")});
  const testing::ExchangeRun run =
      Import("d.csv", "Record,Comments\r\n1,one\r\n2,two\r\n1,again\r\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("d.csv:4: column 1 (Record): record 1 is also on line 2, with other "
                         "values"),
            std::string::npos)
      << run.err;
}

TEST_F(ExchangeFormsTest, ADryRunSaysEveryChangeAndWritesNothing) {
  board.WriteUserLog({MakeUser("ANN", "LEE"), MakeUser("BOB", "RAY")});
  const std::vector<std::uint8_t> before = board.ReadFile("USER.LOG");
  const testing::ExchangeRun run = Import(
      "p.csv",
      "Record,SecurityLevel,Comments,FirstName,LastName\r\n2,50,moved,BOB,RAY\r\n,,,CY,YU\r\n",
      true);
  EXPECT_EQ(run.status, 0) << run.err;
  // An empty Record cell asks for a new user. BOB and RAY equal what record 2 holds, so only two
  // of its fields count as changes, and the new user's empty cells give no line.
  EXPECT_EQ(run.out,
            "Record 2 (BOB RAY): SecurityLevel 10 -> 50\n"
            "Record 2 (BOB RAY): Comments \"\" -> \"moved\"\n"
            "New user (line 3): FirstName \"CY\"\n"
            "New user (line 3): LastName \"YU\"\n"
            "Dry run of " +
                board.path() +
                "/p.csv: 2 rows, 1 users would be edited (2 fields), 1 added; nothing was "
                "written.\n");
  EXPECT_EQ(board.ReadFile("USER.LOG"), before);
  // Besides the log itself, the two files that a real import leaves, the change log and the safety
  // copy, must not appear.
  EXPECT_FALSE(std::filesystem::exists(board.path() + "/Node.Log"));
  EXPECT_FALSE(std::filesystem::exists(board.path() + "/USER.SOL"));
}

TEST_F(ExchangeFormsTest, AMarkChangeIsLoggedAsTheDeleteKeyLogsIt) {
  board.WriteUserLog({MakeUser("ANN", "LEE"), MakeUser("BOB", "RAY")});
  const testing::ExchangeRun run =
      Import("m.csv", "Record,DeletionFlag,Comments\r\n1,-1,gone\r\n2,-1,\r\n");
  EXPECT_EQ(run.status, 0) << run.err;
  // Record 1 changes both its comment and its mark and gets two lines, the edit first. Record 2's
  // empty comment equals the one it has, so its mark is logged without an "Edited" line.
  EXPECT_EQ(board.ChangeLines(),
            (std::vector<std::string>{"Edited User # 1 - ANN LEE", "DELETED User # 1",
                                      "DELETED User # 2"}));
  const testing::ExchangeRun back = Import("m.csv", "Record,DeletionFlag\r\n2,0\r\n");
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(board.ChangeLines().back(), "UNDELETED User # 2");
}

TEST_F(ExchangeFormsTest, AnExportToAFileIsNewAndPrivate) {
  board.WriteUserLog({MakeUser("ANN", "LEE")});
  const std::string path = board.path() + "/users.json";
  const testing::ExchangeRun run = RunExchangeOn(board, {"--export", "JSON", path});
  EXPECT_EQ(run.status, 0) << run.message;
  // With a file named, the rows go there and standard output stays empty. The format name is taken
  // in capitals too.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(testing::AsText(board.ReadFile("users.json")).substr(0, 12), "{\"Record\":1,");
  // Comparing all the permission bits, and not just testing the owner's, shows that group and
  // others have none. The export holds passwords.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Never over the log itself, by whatever name.
  for (const std::string& name : {std::string("user.log"), board.path() + "/./USER.LOG"}) {
    // A name in other letter case and a path with a needless "/./" both lead to the log, so
    // comparing the names as typed would not be enough. The refusal is status 2, as for a usage
    // error.
    const testing::ExchangeRun over = RunExchangeOn(board, {"--export", "csv", name});
    EXPECT_EQ(over.status, 2) << name;
    EXPECT_NE(over.message.find("is USER.LOG itself"), std::string::npos) << over.message;
  }
  EXPECT_EQ(board.ReadFile("USER.LOG").size(), 200u);
  // A directory that is not there: error 53 or 76, and nothing left behind.
  const testing::ExchangeRun failed =
      RunExchangeOn(board, {"--export", "csv", board.path() + "/no/such/dir/u.csv"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.message.find("korva: error"), std::string::npos) << failed.message;
}

TEST(ExchangeCommandLine, MixesWithSwitchesAndUnknownFormsAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--export"}, "--export needs a format: csv or json"},
      {{"--export", "xml"}, "unknown export format \"xml\": csv or json"},
      {{"--export", "csv", "/NB"}, "the DOS switch /NB cannot go with"},
      {{"/FILE", "--export", "csv"}, "the DOS switch /FILE cannot go with"},
      {{"--check", "/lptlog"}, "the DOS switch /lptlog cannot go with"},
      {{"--export", "csv", "a", "b"}, "--export takes a format and at most one file"},
      {{"--export", "csv", "--check"}, "--export takes a format and at most one file"},
      {{"--import"}, "--import needs the file to import"},
      {{"--import", "a", "b"}, "--import takes one file and --dry-run"},
      {{"--import", "--dry-run"}, "--import needs the file to import"},
      {{"--check", "now"}, "--check takes nothing more"},
      {{"--dry-run", "--import", "a"}, "--dry-run goes after --import FILE"},
      {{"x", "--check"}, "--export, --import and --check come first on the command line"},
  };
  for (const Case& c : cases) {
    // A faulty line must still be recognised as an exchange command line; only then does it get
    // the exchange's own message and usage text.
    ASSERT_TRUE(IsExchangeCommandLine(c.args));
    ScratchBoard board;
    const testing::ExchangeRun run = RunExchangeOn(board, c.args);
    EXPECT_EQ(run.status, 2);
    // rfind from position 0 matches at the start alone, so the message must open with the error.
    EXPECT_EQ(run.message.rfind(std::string("korva: ") + c.error, 0), 0u) << run.message;
    EXPECT_NE(run.message.find("\nusage: korva --export csv|json [FILE]\n"), std::string::npos);
  }
  EXPECT_FALSE(IsExchangeCommandLine({"/FILE"}));
  EXPECT_FALSE(IsExchangeCommandLine({"--help"}));
  // The option must match as a whole word: --exports is not --export.
  EXPECT_FALSE(IsExchangeCommandLine({"/NB", "--exports"}));
  // --dry-run may stand before the file, so long as it follows --import. It is not taken for the
  // file's name.
  const ExchangeRequest r = ParseExchangeCommandLine({"--import", "--dry-run", "f.csv"});
  EXPECT_EQ(r.usage_error, "");
  EXPECT_TRUE(r.dry_run);
  EXPECT_EQ(r.file, "f.csv");
}

}  // namespace
}  // namespace korva
