// Imports that land on the user each row names: whatever line ends, byte-order mark or blank
// lines a file has, after the log was packed, with derived cells left as exported; each import
// does what its dry run said, byte for byte.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "exchange/columns.h"
#include "exchange/exchange_text.h"
#include "exchange_support.h"

namespace korva {
namespace {

using testing::AsBytes;
using testing::AsText;
using testing::Lines;
using testing::MakeUser;
using testing::RunExchangeOn;
using testing::ScratchBoard;

// User i: a stem of its own and a first call a second apart from the others.
UserRecord Numbered(int i) {
  UserRecord r = MakeUser("USER" + std::to_string(i), "LAST" + std::to_string(i));
  char stem[32], time[32];
  // Stem and first call together are what an exported row is matched by. Seven digits after the B
  // fill the eight characters of a stem, so user 5 is B0000005.
  std::snprintf(stem, sizeof stem, "B%07d", i);
  // User 65 first called at 10:01:05. The form holds for numbers below 3600, after which the
  // minutes would pass 59.
  std::snprintf(time, sizeof time, "10:%02d:%02d", i / 60, i % 60);
  r.SetUserFileStem(stem);
  r.SetTimeFirstOn(time);
  return r;
}

// Both ends are included, so Users(11, 30) is 20 records and user n is at index n - first: user 22
// is at index 11, which is record 12.
std::vector<UserRecord> Users(int first, int last) {
  std::vector<UserRecord> users;
  for (int i = first; i <= last; ++i)
    users.push_back(Numbered(i));
  return users;
}

std::vector<UserRecord> Records(const std::vector<std::uint8_t>& bytes) {
  // The division drops a remainder shorter than a record, which keeps each copy below inside the
  // bytes that were read.
  std::vector<UserRecord> records(bytes.size() / 200);
  for (std::size_t i = 0; i < records.size(); ++i)
    std::copy_n(bytes.begin() + static_cast<long>(i * 200), 200, records[i].bytes().begin());
  return records;
}

// A value of a dry-run line: a JSON string (quote and backslash escaped) or a number.
std::string TakeValue(std::string_view& s) {
  std::string value;
  // A number runs to the next blank or to the end of the line. From "999 -> 20" it takes 999 and
  // leaves " -> 20" for the caller.
  if (s.empty() || s[0] != '"') {
    const std::size_t end = std::min(s.find(' '), s.size());
    value = std::string(s.substr(0, end));
    s.remove_prefix(end);
    return value;
  }
  std::size_t i = 1;
  // A backslash is skipped and the character after it is taken as it stands, so an escaped quote
  // does not end the value. The closing quote must be there, because it is removed with the value
  // below.
  for (; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] == '\\') ++i;
    value += s[i];
  }
  s.remove_prefix(i + 1);
  return value;
}

// Returns nothing because gtest's ASSERT macros leave the function with a bare return. They end
// only this call, not the test that made it.
void Store(UserRecord& r, const std::string& column, const std::string& value) {
  const Column& c = Columns()[static_cast<std::size_t>(ColumnIndex(column))];
  ASSERT_GE(ColumnIndex(column), 0) << column;
  if (!IsText(c)) {
    r.SetInt(c.field, static_cast<std::int32_t>(std::stoll(value)));
    return;
  }
  std::string codes, bad;
  ASSERT_TRUE(ExchangeTextToCodes(value, codes, bad)) << value;
  // A name is stored with a carriage return after its last character. Without it the expected
  // record would differ from the log in that byte, though the name reads the same.
  r.SetText(c.field, c.kind == ColumnKind::kName ? codes + '\r' : codes);
}

// A user the editor's add makes on 12-22-2026 at 09:30:00 with no answer but the first name.
UserRecord EditorsNewUser() {
  // The empty texts are set as well and not left to the constructor, because Difference later
  // compares all 200 bytes. Lines of the dry run then overwrite the fields the row gives.
  UserRecord r;
  r.SetLastName("");
  r.SetPassword("");
  r.SetCallingFrom("");
  r.SetComments("");
  r.SetAccessLevel(60);
  r.SetUserSetting1(23);
  r.SetUserSetting2(-1);
  r.SetUserSetting3(8);
  r.SetDateFirstOn("12-22-2026");
  r.SetDateLastOn("12-22-2026");
  r.SetTimeFirstOn("09:30:00");
  r.SetTimeLastOn("09:30:00");
  return r;
}

// The log as a dry run says an import leaves it: each "Record N (NAME): Column A -> B" applied,
// each new user's lines making one user at the end (the stems, drawn at random, from actual).
std::vector<UserRecord> AsDryRunSays(std::vector<UserRecord> log, const std::string& dry_run,
                                     const std::vector<UserRecord>& actual) {
  // Keyed by the line of the import file: the lines for one new user meet in one record, and going
  // through the map in order adds the users in the order of the file.
  std::map<long, UserRecord> added;
  for (const std::string& text : Lines(dry_run)) {
    std::string_view line = text;
    if (line.rfind("Record ", 0) == 0) {
      // stol stops at the first character that is no digit, so "12 (USER22 LAST22)" gives 12.
      const long n = std::stol(std::string(line.substr(7)));
      line.remove_prefix(line.find("): ") + 3);
      const std::string column(line.substr(0, line.find(' ')));
      line.remove_prefix(column.size() + 1);
      // The old value is read only to get past it. It may be quoted text with blanks or an arrow
      // inside, so searching for " -> " would not do.
      TakeValue(line);
      EXPECT_EQ(line.substr(0, 4), " -> ") << text;
      line.remove_prefix(4);
      // Record numbers start at 1 and the vector at 0. A note after the new value is left unread,
      // and the summary line matches neither form and changes nothing.
      Store(log.at(static_cast<std::size_t>(n - 1)), column, TakeValue(line));
    } else if (line.rfind("New user (line ", 0) == 0) {
      const long at = std::stol(std::string(line.substr(15)));
      line.remove_prefix(line.find("): ") + 3);
      const std::string column(line.substr(0, line.find(' ')));
      line.remove_prefix(column.size() + 1);
      // try_emplace makes the new user at the first line that names it and returns the same one
      // for its later lines, so the fields add up.
      auto [it, inserted] = added.try_emplace(at, EditorsNewUser());
      Store(it->second, column, TakeValue(line));
    }
  }
  for (auto& [at, user] : added) {
    const std::size_t n = log.size();
    // The log has grown by the users added before this one, so its size is the index of this user.
    // If the real log is shorter the stem stays empty, and Difference reports the unequal counts.
    user.SetUserFileStem(n < actual.size() ? actual[n].UserFileStem() : "");
    log.push_back(user);
  }
  return log;
}

// Where two logs differ first, or empty when they are the same.
std::string Difference(const std::vector<UserRecord>& a, const std::vector<UserRecord>& b) {
  // The counts must be compared first, since the loops below index both logs by the size of the
  // first.
  if (a.size() != b.size()) {
    return std::to_string(a.size()) + " records and " + std::to_string(b.size());
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < 200; ++j) {
      if (a[i].bytes()[j] != b[i].bytes()[j]) {
        // Records are named from 1, as in the program's messages, and bytes from 0, as offsets in
        // the record.
        return "record " + std::to_string(i + 1) + " byte " + std::to_string(j) + ": " +
               std::to_string(a[i].bytes()[j]) + " and " + std::to_string(b[i].bytes()[j]);
      }
    }
  }
  return "";
}

class ImportTest : public testing::ExchangeTest {
 public:
  std::vector<UserRecord> Log() const { return Records(board.ReadFile("USER.LOG")); }
  // A dry run and then the import of the file: the log must be as the dry run said. The dry
  // run's standard output.
  std::string ImportAsDryRunSays(const std::string& name, const std::string& text) {
    // Used twice: to show that the dry run left the log alone, and as the starting point to which
    // its printed changes are applied.
    const std::vector<UserRecord> before = Log();
    const testing::ExchangeRun dry = Import(name, text, true);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(Difference(Log(), before), "");
    const testing::ExchangeRun run = Import(name, text);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<UserRecord> after = Log();
    // The expected log comes from the printed lines and not from the import file, so a change that
    // the dry run failed to mention shows up as a difference.
    EXPECT_EQ(Difference(after, AsDryRunSays(before, dry.out, after)), "") << dry.out;
    return dry.out;
  }
};

// The line of the export that is record n's row.
std::string RowOf(const std::string& exported, bool json, int n) {
  // A CSV export has its header at index 0, so record n is at n; JSON has none, so it is at n - 1.
  return Lines(exported)[static_cast<std::size_t>(json ? n - 1 : n)];
}

TEST_F(ImportTest, EveryLineEndMarkAndBlankLineImportsAsTheDryRunSays) {
  struct Case {
    const char* name;
    const char* file;
    // A function and not a string, because the last two cases build their file from an export, and
    // that must be made after the log is written afresh for the case.
    std::function<std::string(ImportTest&)> text;
    std::vector<std::string> lines;  // the dry run's lines of changes
  };
  // The rows come in the order 2, 1, 4 and so do the lines of the dry run: it follows the file,
  // not the record numbers.
  const std::vector<std::string> levels = {"Record 2 (USER2 LAST2): SecurityLevel 10 -> 20",
                                           "Record 1 (USER1 LAST1): SecurityLevel 10 -> 999",
                                           "Record 4 (USER4 LAST4): SecurityLevel 10 -> 30"};
  const std::vector<std::string> comments = {"Record 3 (USER3 LAST3): Comments \"\" -> \"hi\"",
                                             "Record 5 (USER5 LAST5): Comments \"\" -> \"yo\""};
  // Wraps a constant text in the type the table wants; the fixture it is passed goes unused.
  auto fixed = [](std::string text) { return [text](ImportTest&) { return text; }; };
  const Case cases[] = {
      {"CR", "a.csv", fixed("Record,SecurityLevel\r2,20\r1,999\r4,30\r"), levels},
      {"LF", "a.csv", fixed("Record,SecurityLevel\n2,20\n1,999\n4,30\n"), levels},
      {"CR LF", "a.csv", fixed("Record,SecurityLevel\r\n2,20\r\n1,999\r\n4,30\r\n"), levels},
      {"mixed", "a.csv", fixed("Record,SecurityLevel\r\n2,20\r1,999\n4,30"), levels},
      {"quoted values and CR", "a.csv",
       fixed("Record,SecurityLevel,Comments\r2,20,\"\"\r1,999,\r4,30,\"\"\r"), levels},
      {"byte-order mark", "a.csv", fixed("\xEF\xBB\xBFRecord,Comments\n3,hi\n5,yo\n"), comments},
      {"mark and quoted header", "a.csv",
       fixed("\xEF\xBB\xBF\"Record\",\"Comments\"\r\n3,hi\r\n5,yo\r\n"), comments},
      {"blank lines", "a.csv", fixed("Record,Comments\r\n\r\n3,hi\r\n\r\n\r\n5,yo\r\n\r\n"),
       comments},
      {"equal rows twice", "a.csv", fixed("Record,Comments\r\n3,hi\r\n5,yo\r\n3,hi\r\n"), comments},
      {"JSON after a mark", "a.jsonl",
       fixed(
           "\xEF\xBB\xBF{\"Record\":3,\"Comments\":\"hi\"}\n{\"Record\":5,\"Comments\":\"yo\"}\n"),
       comments},
      {"JSON after blanks", "a.jsonl",
       fixed("\n  \n \t{\"Record\":3,\"Comments\":\"hi\"}\r\n\r\n{ \"Record\" : 5, \"Comments\" : "
             "\"yo\" }"),
       comments},
      {"new users",
       "a.csv",
       fixed("Record,FirstName,LastName,Comments\r\n,NEW,ONE,\r\n,Two,,hi\r\n"),
       {"New user (line 2): FirstName \"NEW\"", "New user (line 2): LastName \"ONE\"",
        "New user (line 3): FirstName \"Two\"", "New user (line 3): Comments \"hi\""}},
      {"derived cells as exported",
       "a.csv",
       [](ImportTest& t) {
         const std::string csv = t.Export("csv");
         std::string row = RowOf(csv, false, 2);
         // Only the level changes; UserLevel keeps the text it was exported with. A derived cell
         // equal to the export is taken as untouched and gives neither a fault nor a change.
         row.replace(row.find(",60,10,"), 7, ",60,950,");
         return Lines(csv)[0] + "\r\n" + row + "\r\n";
       },
       {"Record 2 (USER2 LAST2): SecurityLevel 10 -> 950"}},
      {"derived JSON as exported",
       "a.jsonl",
       [](ImportTest& t) {
         std::string row = RowOf(t.Export("json"), true, 4);
         // The same for the mark: DeletionFlag becomes -1 while Deleted still has its exported
         // value.
         row.replace(row.find("\"DeletionFlag\":0"), 16, "\"DeletionFlag\":-1");
         return row + "\n";
       },
       {"Record 4 (USER4 LAST4): DeletionFlag 0 -> -1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board.WriteUserLog(Users(1, 6));
    const std::string dry_run = ImportAsDryRunSays(c.file, c.text(*this));
    std::vector<std::string> lines = Lines(dry_run);
    ASSERT_FALSE(lines.empty());
    // What remains is the changes alone. The repeated equal row in one case gives a single line,
    // and empty comment cells give none.
    lines.pop_back();  // the summary
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(ImportTest, ARowFindsItsUserAfterAPack) {
  struct Case {
    const char* name;
    bool json;
    bool by_rename;
  } cases[] = {{"CSV, packed by rename", false, true},
               {"CSV, packed in place", false, false},
               {"JSON, packed by rename", true, true},
               {"JSON, packed in place", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board.WriteUserLog(Users(1, 30));
    // Taken before the pack, so each row keeps a record number that will be out of date when the
    // file is imported.
    const std::string exported = Export(c.json ? "json" : "csv");
    // The rows of users 11 to 30, and user 22's comment changed.
    std::string text = c.json ? "" : Lines(exported)[0] + "\r\n";
    // After the pack the log has 20 records. The rows numbered 11 to 20 then point at other users,
    // and those numbered 21 to 30 at no record, so the number alone cannot find the user.
    for (int n = 11; n <= 30; ++n) {
      std::string row = RowOf(exported, c.json, n);
      if (n == 22) {
        const std::string from = c.json ? "\"Comments\":\"\"" : ",0,,no,";
        row.replace(row.find(from), from.size(),
                    c.json ? "\"Comments\":\"moved\"" : ",0,moved,no,");
      }
      text += row + (c.json ? "\n" : "\r\n");
    }
    // The board packs users 1 to 10 away.
    if (c.by_rename) {
      ScratchBoard packed;
      packed.WriteUserLog(Users(11, 30));
      board.WriteFile("USER.NEW", packed.ReadFile("USER.LOG"));
      // The rename puts a different file under the log's name, where the other branch goes through
      // WriteUserLog. The import must find the users either way.
      std::filesystem::rename(board.path() + "/USER.NEW", board.path() + "/USER.LOG");
    } else {
      board.WriteUserLog(Users(11, 30));
    }
    const std::string name = c.json ? "old.jsonl" : "old.csv";
    board.WriteFile(name, AsBytes(text));
    const testing::ExchangeRun dry =
        RunExchangeOn(board, {"--import", board.path() + "/" + name, "--dry-run"});
    EXPECT_NE(dry.err.find(name + ":" + std::to_string(c.json ? 12 : 13) +
                           ": row 12: user B0000022 is now record 12"),
              std::string::npos)
        << dry.err;
    // Twenty rows moved but only one holds a new value. A changed record number is not counted as
    // an edit.
    EXPECT_EQ(Lines(ImportAsDryRunSays(name, text)),
              (std::vector<std::string>{
                  "Record 12 (USER22 LAST22): Comments \"\" -> \"moved\"",
                  "Dry run of " + board.path() + "/" + name +
                      ": 20 rows, 1 users would be edited (1 fields), 0 added; nothing was "
                      "written."}));
    std::vector<UserRecord> expected = Users(11, 30);
    // The first record in the log carries log version 2, and the expected copy needs the same for
    // a comparison byte for byte.
    expected[0].SetLogVersion(2);
    expected[11].SetComments("moved");
    EXPECT_EQ(Difference(Log(), expected), "");
  }
}

TEST_F(ImportTest, ARowWhoseUserIsInNoRecordOrInSeveralIsRefusedNamingBoth) {
  board.WriteUserLog(Users(1, 10));
  const std::string exported = Export("csv");
  const std::string header = Lines(exported)[0] + "\r\n";
  std::string row5 = RowOf(exported, false, 5);
  std::string changed = row5;
  changed.replace(changed.find(",60,10,"), 7, ",60,20,");
  // User 5 is packed away, and user 8 is now also in record 5.
  std::vector<UserRecord> users = Users(1, 10);
  // Index 4 is record 5. User 5 is now in no record, and user 8 is in two, records 5 and 8.
  users[4] = Numbered(8);
  board.WriteUserLog(users);
  struct Case {
    std::string text;
    const char* fault;
  } cases[] = {
      {header + changed + "\r\n",
       "x.csv:2: column 1 (Record): user B0000005 (first on 01-05-1991 10:00:05) is in no record "
       "of USER.LOG; record 5 holds user B0000008"},
      {header + RowOf(exported, false, 8) + "\r\n" + row5 + "\r\n",
       "x.csv:3: column 1 (Record): user B0000005 (first on 01-05-1991 10:00:05) is in no record "
       "of USER.LOG; record 5 holds user B0000008"},
  };
  // In the second case row 8 passes although user 8 is in two records, because record 8, the one
  // it names, still holds that user. Row 5 is refused although it changes nothing. Each file
  // therefore has exactly one bad row.
  for (const Case& c : cases) {
    const testing::ExchangeRun run = Import("x.csv", c.text);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.fault), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("1 bad row(s); nothing was imported"), std::string::npos) << run.err;
  }
  // Record 8's row when two records hold user 8 and record 8 holds user 9.
  users[7] = Numbered(9);
  users[8] = Numbered(8);
  board.WriteUserLog(users);
  std::string row8 = RowOf(exported, false, 8);
  row8.replace(row8.find(",60,10,"), 7, ",60,20,");
  const testing::ExchangeRun run = Import("x.csv", header + row8 + "\r\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("user B0000008 (first on 01-05-1991 10:00:08) is in records 5 and 9, "
                         "and which one the row is for is not known; record 8 holds user "
                         "B0000009"),
            std::string::npos)
      << run.err;
  // None of the three files was imported, so the log must equal the users as last written.
  users[0].SetLogVersion(2);
  EXPECT_EQ(Difference(Log(), users), "");
}

TEST_F(ImportTest, RowsForOneUserAreRefusedUnlessTheyAreTheSame) {
  // Level 10 is what the log already holds. A row that asks for 10 still conflicts with one that
  // asks for 20, whichever comes first: the rows are compared with each other, not only by what
  // they would change.
  struct Case {
    const char* text;
    const char* fault;  // nullptr: imported
  } cases[] = {
      {"Record,SecurityLevel\r\n1,20\r\n1,10\r\n",
       "d.csv:3: column 1 (Record): record 1 is also on line 2, with other values"},
      {"Record,SecurityLevel\r\n1,10\r\n1,20\r\n",
       "d.csv:3: column 1 (Record): record 1 is also on line 2, with other values"},
      {"Record,SecurityLevel\r\n1,10\r\n2,10\r\n1,10\r\n", nullptr},
      {"Record,SecurityLevel\r\n1,20\r\n1,20\r\n", nullptr},
  };
  for (const Case& c : cases) {
    board.WriteUserLog(Users(1, 2));
    // The second run meets the log the first one left. In the last case the level is already 20 by
    // then, and the repeated rows must still be accepted.
    for (int run_number = 0; run_number < 2; ++run_number) {
      const testing::ExchangeRun run = Import("d.csv", c.text);
      if (c.fault == nullptr) {
        EXPECT_EQ(run.status, 0) << c.text << run.err;
        continue;
      }
      EXPECT_EQ(run.status, 1) << c.text;
      EXPECT_NE(run.err.find(c.fault), std::string::npos) << c.text << run.err;
    }
  }
  // A stale row and a current one for the same user.
  board.WriteUserLog(Users(1, 4));
  const std::string exported = Export("csv");
  // User 1 is packed away, so user 3 is now in record 2.
  std::vector<UserRecord> moved = Users(2, 4);
  board.WriteUserLog(moved);
  std::string stale = RowOf(exported, false, 3);
  stale.replace(stale.find(",60,10,"), 7, ",60,20,");
  std::string current = RowOf(exported, false, 3);
  // The stale row says record 3 and is led to record 2 by its stem and first call; this one names
  // record 2 outright. The clash shows only after each row has found its user, so comparing the
  // Record cells would miss it.
  current.replace(0, 1, "2");
  const testing::ExchangeRun run =
      Import("d.csv", Lines(exported)[0] + "\r\n" + stale + "\r\n" + current + "\r\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("d.csv:3: column 1 (Record): record 2 is also on line 2"),
            std::string::npos)
      << run.err;
}

// The safety copy is made while the rows are checked, and takes USER.SOL's name only when the
// file is imported: a refused file, or one that changes nothing, leaves the previous copy.
TEST_F(ImportTest, OnlyAnImportThatWritesReplacesTheSafetyCopy) {
  // The case that writes must stay last: Node.Log remains on the board after it, and the names
  // expected for the other cases do not include it.
  struct Case {
    const char* name;
    const char* text;
    int status;
  } cases[] = {
      {"a bad row after a change", "Record,SecurityLevel\r\n1,20\r\n2,abc\r\n", 1},
      {"two rows for one user", "Record,SecurityLevel\r\n1,20\r\n1,10\r\n", 1},
      {"no change", "Record,SecurityLevel\r\n1,10\r\n", 0},
      {"a change", "Record,SecurityLevel\r\n1,20\r\n2,20\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board.WriteUserLog(Users(1, 3));
    const std::vector<std::uint8_t> log = board.ReadFile("USER.LOG");
    board.WriteFile("USER.SOL", AsBytes("the previous copy"));
    const testing::ExchangeRun run = Import("d.csv", c.text);
    EXPECT_EQ(run.status, c.status) << run.err;
    const bool written = board.ReadFile("USER.LOG") != log;
    EXPECT_EQ(written, std::string(c.name) == "a change");
    // After a real import USER.SOL holds the log as it was before the change. In the other cases
    // the earlier copy is still there word for word.
    EXPECT_EQ(AsText(board.ReadFile("USER.SOL")), written ? AsText(log) : "the previous copy");
    // The whole directory is compared, so a temporary left over from a copy that was begun and
    // given up would fail the test.
    std::vector<std::string> names = {"USER.LOG", "USER.SOL", "d.csv"};
    if (written) names.insert(names.begin(), "Node.Log");
    EXPECT_EQ(board.Names(), names);
  }
}

TEST_F(ImportTest, AnAddedUserIsTheRecordTheEditorsAddWrites) {
  struct Case {
    std::vector<std::string> answers;  // first name to comments, as the editor asks them
  } cases[] = {
      {{"ann", "Lee", "pw", "Boston", "", "", "", "", "New"}},
      {{"Bo", "", "", "", "", "", "", "", ""}},
      {{"Cy", "", "x", "", "100", "20", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers[0]);
    // The editor works on a board of its own that starts with the same two users, so both ways add
    // record 3 to equal logs.
    ScratchBoard edited;
    edited.WriteUserLog(Users(1, 2));
    VirtualPlatform p(edited.path());
    // The same moment that EditorsNewUser uses, so that the dates need no correction below.
    p.SetNow({2026, 12, 22, 9, 30, 0});
    p.Keys({'x', 'a'});
    // An empty answer is Enter alone, which leaves the editor to fill in the field. The import
    // must come to the same value from an empty cell.
    for (const std::string& a : c.answers) {
      p.Text(a);
      p.Keys({kKeyEnter});
    }
    ASSERT_FALSE(testing::RunUntilDone(p).has_value());
    const std::vector<UserRecord> by_editor = Records(edited.ReadFile("USER.LOG"));
    ASSERT_EQ(by_editor.size(), 3u);

    board.WriteUserLog(Users(1, 2));
    // In the order of the answers, since the loop below pairs them by index.
    const std::vector<std::string> names = {"FirstName",   "LastName",    "Password",
                                            "CallingFrom", "AccessLevel", "SecurityLevel",
                                            "Downloads",   "Uploads",     "Comments"};
    // The row starts empty and each answer is put after a comma, which gives ",ann,Lee,pw,Boston"
    // and so on. The empty cell in front is Record, and that makes it a new user.
    std::string header = "Record", row;
    for (std::size_t i = 0; i < names.size(); ++i) {
      header += "," + names[i];
      row += "," + c.answers[i];
    }
    const testing::ExchangeRun run = Import("n.csv", header + "\r\n" + row + "\r\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<UserRecord> by_import = Log();
    ASSERT_EQ(by_import.size(), 3u);
    UserRecord expected = by_editor[2];
    // Drawn at random, and the editor's clock ticks while keys are typed.
    expected.SetUserFileStem(by_import[2].UserFileStem());
    expected.SetTimeFirstOn(by_import[2].TimeFirstOn());
    expected.SetTimeLastOn(by_import[2].TimeLastOn());
    EXPECT_EQ(Difference({by_import[2]}, {expected}), "");
    // The stems differ in their random part, but the first four characters must agree between the
    // two ways.
    EXPECT_EQ(by_import[2].UserFileStem().substr(0, 4), by_editor[2].UserFileStem().substr(0, 4));
  }
}

TEST_F(ImportTest, AFailedWriteIsAFailedRowWithItsOwnReason) {
  board.WriteUserLog(Users(1, 3));
  const std::vector<std::uint8_t> before = board.ReadFile("USER.LOG");
  // A hung node holds a read lock on the whole log: every write waits past the limit.
  const int fd = ::open((board.path() + "/USER.LOG").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The zeros matter: start 0 and length 0 cover the whole file and whatever is added past its
  // end, so the new user's record is blocked as well as record 2. The process id must be 0 for
  // this kind of lock.
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  ::setenv("KORVA_DEVICE_TIMEOUT", "1", 1);
  const testing::ExchangeRun run =
      Import("l.csv", "Record,FirstName,Comments\r\n2,USER2,hi\r\n,NEW,added\r\n");
  ::unsetenv("KORVA_DEVICE_TIMEOUT");
  ::close(fd);
  // Both rows pass the check and fail only when written. Each is reported with its own line and
  // reason, and the first failure does not stop the second from being tried.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("l.csv:2: row 1: record 2 stayed locked by another program past the "
                         "time limit; not changed"),
            std::string::npos)
      << run.err;
  // Two blanks follow NEW: one parts the names and the last name is empty.
  EXPECT_NE(run.err.find("l.csv:3: row 2: the new user NEW  was not added: the end of USER.LOG "
                         "stayed locked by another program past the time limit"),
            std::string::npos)
      << run.err;
  // A locked record must not be reported as a user who has gone; the remedies differ.
  EXPECT_EQ(run.err.find("gone"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("0 users edited, 0 added, 2 not applied."), std::string::npos) << run.out;
  EXPECT_EQ(board.ReadFile("USER.LOG"), before);
  // Node.Log may or may not have been created by then. If it exists it must hold no change, since
  // none was made.
  if (std::filesystem::exists(board.path() + "/Node.Log")) {
    EXPECT_EQ(board.ChangeLines(), std::vector<std::string>{});
  }
}

TEST_F(ImportTest, FaultsPastAHundredAreCountedAndControlBytesShownEscaped) {
  board.WriteUserLog(Users(1, 2));
  std::string text = "Record,SecurityLevel\n1,\"\x1b[31mred\x07\"\n";
  for (int i = 0; i < 149; ++i)
    text += "2,1000\n";
  const testing::ExchangeRun run = Import("b.csv", text);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("b.csv:2: column 2 (SecurityLevel): \"\\x1b[31mred\\x07\" is not a whole "
                         "number"),
            std::string::npos)
      << run.err;
  // The message shows \x1b and \x07 spelled out. The raw bytes must not appear anywhere in the
  // error output, where a terminal would act on them.
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.err.find('\x07'), std::string::npos);
  EXPECT_NE(run.err.find("b.csv:101: column 2 (SecurityLevel): 1000 is outside"),
            std::string::npos);
  EXPECT_EQ(run.err.find("b.csv:102:"), std::string::npos);
  EXPECT_NE(run.err.find("b.csv: 50 more fault(s) not shown"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("150 bad row(s); nothing was imported"), std::string::npos);
}

TEST_F(ImportTest, JsonValuesAreStrictJson) {
  board.WriteUserLog(Users(1, 2));
  // The byte is where the value starts, counted from 1: Record's value is at 11, Comments' at 24
  // and SecurityLevel's at 29. true is proper JSON and so gets a different message from hello,
  // which is not.
  struct Case {
    const char* line;
    const char* fault;
  } cases[] = {
      {"{\"Record\":1,\"Comments\":hello}", "byte 24: \"hello\" is no JSON value"},
      {"{\"Record\":1,\"SecurityLevel\":true}", "byte 29: a value must be a string, a number"},
      {"{\"Record\":01,\"SecurityLevel\":5}", "byte 11: \"01\" is no JSON value"},
      {"{\"Record\":1,\"SecurityLevel\":+5}", "byte 29: \"+5\" is no JSON value"},
      {"{\"Record\":1,\"SecurityLevel\":5.}", "byte 29: \"5.\" is no JSON value"},
  };
  for (const Case& c : cases) {
    const testing::ExchangeRun run = Import("j.jsonl", std::string(c.line) + "\n");
    EXPECT_EQ(run.status, 1) << c.line;
    EXPECT_NE(run.err.find(std::string("j.jsonl:1: ") + c.fault), std::string::npos)
        << c.line << "\n"
        << run.err;
  }
  // Numbers JSON has, whole or not.
  const testing::ExchangeRun run = Import(
      "j.jsonl", "{\"Record\":1,\"SecurityLevel\":2e1}\n{\"Record\":2,\"SecurityLevel\":-0}\n");
  // 2e1 is a JSON number equal to 20, but the field wants a whole number written plainly. The
  // fault is therefore about the field and not about JSON.
  EXPECT_NE(run.err.find("\"2e1\" is not a whole number"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("no JSON value"), std::string::npos) << run.err;
}

TEST_F(ImportTest, ADryRunNamesTheUserAndALoweredSysOp) {
  // The last argument is the security level. The three users leave 999, reach 999 and stay below
  // it.
  std::vector<UserRecord> users = {MakeUser("JOHN", "SMITH", 60, 999),
                                   MakeUser("ANN", "LEE", 60, 998),
                                   MakeUser("BOB", "RAY", 60, 100)};
  board.WriteUserLog(users);
  const testing::ExchangeRun run =
      Import("s.csv", "Record,SecurityLevel\r\n1,20\r\n2,999\r\n3,50\r\n", true);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // The last line is the summary and is left out. The note stands on the first change alone:
  // raising 998 to 999 and lowering 100 to 50 take no SysOp level away.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1),
            (std::vector<std::string>{
                "Record 1 (JOHN SMITH): SecurityLevel 999 -> 20 (lowers a SysOp level)",
                "Record 2 (ANN LEE): SecurityLevel 998 -> 999",
                "Record 3 (BOB RAY): SecurityLevel 100 -> 50"}));
}

}  // namespace
}  // namespace korva

namespace korva {
namespace {

// A packer of the test's own: holds a write lock on the whole log while the import checks its
// file, then renames a packed log over it (users 1 to 10 gone) and lets the lock go. The
// import writes after that, and must find each user in the new log.
TEST_F(ImportTest, AnImportWritesToTheLogThatReplacedTheOneItChecked) {
  // The first row carries the stem and first call. The second has only the number 22, so the
  // import must remember which user record 22 held when it was checked.
  struct Case {
    const char* name;
    std::function<std::string(ImportTest&)> text;
  } cases[] = {
      {"a row that names its user",
       [](ImportTest& t) {
         const std::string csv = t.Export("csv");
         std::string row = RowOf(csv, false, 22);
         row.replace(row.find(",0,,no,"), 7, ",0,moved,no,");
         return Lines(csv)[0] + "\r\n" + row + "\r\n";
       }},
      {"a row of Record and Comments",
       [](ImportTest&) { return "Record,Comments\r\n22,moved\r\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    board.WriteUserLog(Users(1, 30));
    // Each case compares all the lines of the change log, so those of the case before must be
    // gone.
    std::filesystem::remove(board.path() + "/Node.Log");
    board.WriteFile("p.csv", AsBytes(c.text(*this)));
    ScratchBoard packed;
    packed.WriteUserLog(Users(11, 30));
    // The packed log is made ready beforehand, which leaves the other thread a single rename to do
    // while the import waits.
    board.WriteFile("USER.NEW", packed.ReadFile("USER.LOG"));

    const int fd = ::open((board.path() + "/USER.LOG").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    std::thread packer([&] {
      // Half a second gives the import time to read and check its rows against the old log before
      // that is replaced.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      std::filesystem::rename(board.path() + "/USER.NEW", board.path() + "/USER.LOG");
      // The rename comes first. When the lock is let go the name already leads to the new log, so
      // an import that looks again finds it; the other order would let it write to the old file.
      lock.l_type = F_UNLCK;
      ::fcntl(fd, F_OFD_SETLK, &lock);
    });
    const testing::ExchangeRun run = RunExchangeOn(board, {"--import", board.path() + "/p.csv"});
    // The thread uses the descriptor and the lock structure of this scope, so it must end before
    // either goes away.
    packer.join();
    ::close(fd);
    EXPECT_EQ(run.status, 0) << run.err;
    // The second file has no stem in it, yet the message names one: it comes from the record the
    // row was checked against.
    EXPECT_NE(run.err.find("p.csv:2: row 1: user B0000022 is now record 12"), std::string::npos)
        << run.err;
    std::vector<UserRecord> expected = Users(11, 30);
    expected[0].SetLogVersion(2);
    expected[11].SetComments("moved");
    EXPECT_EQ(Difference(Log(), expected), "");
    // The change is logged under the new number, 12, and not under the 22 of the file.
    EXPECT_EQ(board.ChangeLines(), std::vector<std::string>{"Edited User # 12 - USER22 LAST22"});
  }
}

}  // namespace
}  // namespace korva

namespace korva {
namespace {

// A log packed by another program after the safety copy was begun from it, while the rows are
// still checked: USER.SOL is the log the import writes to, as it was before, not the one the
// pack replaced.
TEST_F(ImportTest, TheSafetyCopyIsOfTheLogTheImportWrites) {
  board.WriteUserLog(Users(1, 30));
  board.WriteFile("USER.SOL", AsBytes("the previous copy"));
  ScratchBoard packed;
  packed.WriteUserLog(Users(11, 30));
  // Kept for the end, where USER.SOL must equal it byte for byte, without the edited comment.
  const std::vector<std::uint8_t> packed_log = packed.ReadFile("USER.LOG");
  board.WriteFile("USER.NEW", packed_log);
  board.WriteFile("p.csv", AsBytes("Record,Comments\r\n22,moved\r\n"));
  VirtualPlatform platform(board.path());
  // Lets the pack happen once. The import has to begin its copy again from the new log, and a
  // second rename would fail because USER.NEW is gone.
  bool packs = true;
  // The copy has opened the log it copies once it makes its temporary.
  platform.Files().SetFaultHook([&](const char* operation, const std::string& name) {
    if (packs && std::string(operation) == "temporary" && name.ends_with("USER.SOL")) {
      packs = false;
      std::filesystem::rename(board.path() + "/USER.NEW", board.path() + "/USER.LOG");
    }
    // The hook is here for its timing alone: it returns 0 each time, and the import goes on to
    // succeed.
    return 0;
  });
  StringOutput out;
  const RunResult result = RunExchange(platform, {"--import", board.path() + "/p.csv"}, out);
  EXPECT_EQ(result.status, 0) << platform.ErrorOutput();
  // Shows that the log really was replaced during the run. If the hook had not met the operation
  // it waits for, the test would prove nothing about the pack.
  EXPECT_FALSE(packs);
  // Index 11 is record 12, where user 22 now is. The comment is filled out with blanks, so the
  // match is on its beginning with one blank after it.
  EXPECT_EQ(Records(board.ReadFile("USER.LOG"))[11].Comments().rfind("moved ", 0), 0u);
  EXPECT_EQ(board.ReadFile("USER.SOL"), packed_log);
  EXPECT_EQ(board.Names(), (std::vector<std::string>{"Node.Log", "USER.LOG", "USER.SOL", "p.csv"}));
}

TEST_F(ImportTest, MovedUsersPastAHundredAreCounted) {
  board.WriteUserLog(Users(1, 130));
  const std::string exported = Export("json");
  std::string text;
  // Gives 125 rows. User n is in row n - 5 and, once users 1 to 5 are gone, also in record n - 5,
  // so each row has a moved user to report.
  for (int n = 6; n <= 130; ++n) {
    std::string row = RowOf(exported, true, n);
    row.replace(row.find("\"Comments\":\"\""), 13, "\"Comments\":\"c " + std::to_string(n) + "\"");
    text += row + "\n";
  }
  board.WriteUserLog(Users(6, 130));
  const testing::ExchangeRun run = Import("m.jsonl", text);
  EXPECT_EQ(run.status, 0) << run.err;
  // Counts the notices themselves, so that a limit one off in either direction would fail.
  std::size_t told = 0;
  for (const std::string& line : Lines(run.err))
    told += line.find(" is now record ") != std::string::npos;
  EXPECT_EQ(told, 100u) << run.err;
  // The last notice shown: row 100 is user 105. The 25 rows after it are only counted.
  EXPECT_NE(run.err.find("m.jsonl:100: row 100: user B0000105 is now record 100"),
            std::string::npos);
  EXPECT_NE(run.err.find("m.jsonl: 25 more row(s) whose user is now in another record"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("125 users edited"), std::string::npos) << run.out;
  std::vector<UserRecord> expected = Users(6, 130);
  expected[0].SetLogVersion(2);
  // The limit is on the notices and not on the work: all 125 comments must be in the log, with
  // user n at index n - 6.
  for (int n = 6; n <= 130; ++n)
    expected[static_cast<std::size_t>(n - 6)].SetComments("c " + std::to_string(n));
  EXPECT_EQ(Difference(Log(), expected), "");
}

}  // namespace
}  // namespace korva
