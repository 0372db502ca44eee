// Hostile boards through --export and --import: the unchanged file writes nothing, one changed
// field writes that field alone, one bad row refuses the whole file, and a new user is added as
// the editor adds one.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "data/text.h"
#include "data/user_log.h"
#include "exchange_support.h"

namespace korva {
namespace {

using testing::AsBytes;
using testing::AsText;
using testing::Lines;
using testing::RunExchangeOn;
using testing::ScratchBoard;

// A user log in parts: whole records laid end to end, then the tail. The tail must stay shorter
// than the 200 bytes of a record, or it would count as one more user.
struct Board {
  const char* name;
  std::vector<UserRecord> records;
  std::vector<std::uint8_t> tail;  // a partial record at the end
};

constexpr RecordField kTextFields[] = {
    field::kUserFileStem, field::kFirstName,   field::kLastName,    field::kPassword,
    field::kCallingFrom,  field::kDateFirstOn, field::kTimeFirstOn, field::kDateLastOn,
    field::kTimeLastOn,   field::kComments};

// Fills the whole record, numeric fields included, with the low eight bits of successive draws.
// The generator comes by reference so that each call goes on with the sequence; a copy would give
// identical records.
UserRecord RandomRecord(std::mt19937& random) {
  UserRecord r;
  for (auto& b : r.bytes())
    b = static_cast<std::uint8_t>(random());
  return r;
}

// Every byte value in every text field: record i holds the values from i times the field's
// width on, so that 40 records go round all 256 in the narrowest field.
Board EveryByte() {
  std::mt19937 random(1);
  Board b{"every byte value in every text field", {}, {}};
  for (int i = 0; i < 40; ++i) {
    UserRecord r = RandomRecord(random);
    for (RecordField f : kTextFields) {
      // In a field 8 bytes wide, record 0 holds 0 to 7, record 31 holds 248 to 255, and record 32
      // starts again at 0.
      for (int j = 0; j < f.width; ++j)
        r.bytes()[f.offset + j] = static_cast<std::uint8_t>((i * f.width + j) % 256);
    }
    b.records.push_back(r);
  }
  return b;
}

// A mark of every value from -32768 to 32767, over random records, and a tail of one byte.
Board EveryMark() {
  std::mt19937 random(2);
  Board b{"marks of every value", {}, {0x41}};
  // The counter is an int because a 16-bit one could never pass 32767 and end the loop. Record n
  // carries mark n - 32769, so record 1 has -32768 and record 32769 has 0.
  for (int mark = -32768; mark <= 32767; ++mark) {
    UserRecord r = RandomRecord(random);
    r.SetDeletionFlag(static_cast<std::int16_t>(mark));
    b.records.push_back(r);
  }
  return b;
}

Board RandomBytes() {
  std::mt19937 random(3);
  Board b{"random records and a partial tail", {}, {}};
  for (int i = 0; i < 300; ++i)
    b.records.push_back(RandomRecord(random));
  // One byte short of a record, the longest tail that is still partial.
  for (int i = 0; i < 199; ++i)
    b.tail.push_back(static_cast<std::uint8_t>(random()));
  return b;
}

std::vector<std::uint8_t> LogBytes(const Board& b) {
  std::vector<UserRecord> records = b.records;
  // The first record would otherwise carry a random log version. The change is made on a copy,
  // since the boards are const and shared by the tests; a board needs at least one record here.
  records[0].SetLogVersion(2);
  std::vector<std::uint8_t> bytes = testing::RecordBytes(records);
  bytes.insert(bytes.end(), b.tail.begin(), b.tail.end());
  return bytes;
}

// The stored name as the change log shows it: carriage returns become blanks, then the ends are
// trimmed.
std::string NameText(std::string stored) {
  return Trimmed(CrToBlank(stored));
}

// The file as the export writes it, and as another tool might write it back: LF or CR line
// ends, a blank after each comma between members. Those are read value by value.
struct Format {
  const char* option;
  const char* file;
  std::string (*rewrite)(std::string);
  const char* name;
};
std::string AsWritten(std::string text) {
  return text;
}
std::string WithLineFeeds(std::string text) {
  std::string out;
  for (char c : text) {
    // Each CR goes, wherever it stands, so CR LF ends become LF. A raw CR inside a value would be
    // lost as well.
    if (c != '\r') out += c;
  }
  return out;
}
std::string WithCarriageReturns(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\n') out += c;
  }
  return out;
}
std::string Spaced(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // Just a comma directly before a quote gets a blank; one before a number stays as it is. The
    // length check keeps the look ahead inside the text.
    if (text[i] == ',' && i + 1 < text.size() && text[i + 1] == '"') out += ' ';
  }
  return out;
}
// The second test parameter is an index into this table, and the last member becomes part of the
// test's name, so it must differ from row to row.
const Format kFormats[] = {{"csv", "users.csv", AsWritten, "csv"},
                           {"json", "users.jsonl", AsWritten, "json"},
                           {"csv", "users.csv", WithLineFeeds, "csv_lf"},
                           {"json", "users.jsonl", Spaced, "json_spaced"},
                           {"csv", "users.csv", WithCarriageReturns, "csv_cr"}};

class HostileBoardTest : public ::testing::TestWithParam<std::tuple<int, int>> {
 protected:
  void SetUp() override {
    // Built once, on the first test, and kept for the whole run, because one board alone holds
    // 65536 records. This also keeps the pointer in board_ valid.
    static const std::vector<Board> boards = {EveryByte(), EveryMark(), RandomBytes()};
    board_ = &boards[static_cast<std::size_t>(std::get<0>(GetParam()))];
    format_ = kFormats[std::get<1>(GetParam())];
    original_ = LogBytes(*board_);
    board.WriteFile("USER.LOG", original_);
  }
  bool Json() const { return std::string(format_.option) == "json"; }
  std::string FilePath() const { return board.path() + "/" + format_.file; }
  // The export of a log (written to a board of its own).
  std::string ExportOf(const std::vector<std::uint8_t>& log) {
    ScratchBoard other;
    other.WriteFile("USER.LOG", log);
    testing::ExchangeRun run = RunExchangeOn(other, {"--export", format_.option});
    EXPECT_EQ(run.status, 0) << run.message;
    return run.out;
  }
  testing::ExchangeRun Import(const std::string& text) {
    board.WriteFile(format_.file, AsBytes(format_.rewrite(text)));
    return RunExchangeOn(board, {"--import", FilePath()});
  }
  bool Exists(const char* name) const { return std::filesystem::exists(board.path() + "/" + name); }
  // The log with record n (1-based) changed.
  std::vector<std::uint8_t> Changed(RecordNumber n, const std::function<void(UserRecord&)>& edit) {
    std::vector<std::uint8_t> log = original_;
    UserRecord r;
    std::copy_n(log.begin() + (n - 1) * 200, 200, r.bytes().begin());
    edit(r);
    std::copy(r.bytes().begin(), r.bytes().end(), log.begin() + (n - 1) * 200);
    return log;
  }
  RecordNumber Count() const { return static_cast<RecordNumber>(board_->records.size()); }

  // The scratch directory the exchange runs on, while board_ points to the data it was filled
  // from.
  ScratchBoard board;
  const Board* board_ = nullptr;
  Format format_{};
  std::vector<std::uint8_t> original_;
};

TEST_P(HostileBoardTest, TheUnchangedExportImportsWithoutWritingAByte) {
  const testing::ExchangeRun exported = RunExchangeOn(board, {"--export", format_.option});
  ASSERT_EQ(exported.status, 0) << exported.message;
  // One line for each whole record, plus the header line in CSV: 40 records give 40 JSON lines or
  // 41 CSV lines.
  EXPECT_EQ(Lines(exported.out).size(), static_cast<std::size_t>(Count()) + (Json() ? 0 : 1));
  if (!board_->tail.empty()) {
    EXPECT_NE(exported.err.find("partial record of " + std::to_string(board_->tail.size())),
              std::string::npos);
  }
  const testing::ExchangeRun imported = Import(exported.out);
  EXPECT_EQ(imported.status, 0) << imported.err << imported.message;
  EXPECT_EQ(imported.err, "");
  EXPECT_NE(imported.out.find("0 users edited, 0 added"), std::string::npos) << imported.out;
  EXPECT_EQ(board.ReadFile("USER.LOG"), original_);
  // Neither a change line nor a copy of the old log may appear when nothing differs.
  EXPECT_FALSE(Exists("Node.Log"));
  EXPECT_FALSE(Exists("USER.SOL"));
}

TEST_P(HostileBoardTest, OneChangedFieldWritesThatFieldAlone) {
  const RecordNumber n = Count() / 2;
  const std::vector<std::uint8_t> wanted =
      Changed(n, [](UserRecord& r) { r.SetComments("NEW, \"QUOTED\" \\ \xE9T\xC9"); });
  const testing::ExchangeRun imported = Import(ExportOf(wanted));
  ASSERT_EQ(imported.status, 0) << imported.err << imported.message;
  EXPECT_EQ(board.ReadFile("USER.LOG"), wanted);
  UserRecord r;
  std::copy_n(original_.begin() + (n - 1) * 200, 200, r.bytes().begin());
  EXPECT_EQ(board.ChangeLines(),
            std::vector<std::string>{"Edited User # " + std::to_string(n) + " - " +
                                     NameText(r.FirstName()) + " " + NameText(r.LastName())});
  // USER.SOL must hold the log as it was before the import.
  EXPECT_EQ(board.ReadFile("USER.SOL"), original_);
}

TEST_P(HostileBoardTest, OneBadRowAmongGoodOnesRefusesTheWholeFile) {
  const RecordNumber bad = Count() / 2;
  const std::vector<std::uint8_t> kept = original_;
  // Changed() starts from original_, so storing the first edit there lets the second build on it.
  // The log then has a good change in record 2 ahead of the bad one.
  original_ = Changed(2, [](UserRecord& r) { r.SetComments("FINE"); });
  const std::vector<std::uint8_t> log =
      Changed(bad, [](UserRecord& r) { r.SetSecurityLevel(1200); });
  // Put back before the import, since the checks below compare the board with the log it really
  // holds.
  original_ = kept;
  const testing::ExchangeRun imported = Import(ExportOf(log));
  EXPECT_EQ(imported.status, 1);
  const std::string line = std::to_string(Json() ? bad : bad + 1);
  const std::string place = Json() ? "SecurityLevel" : "column 10 (SecurityLevel)";
  EXPECT_NE(imported.err.find(":" + line + ": " + place + ": 1200 is outside 0 to 999"),
            std::string::npos)
      << imported.err;
  // The other records hold random security levels, so a count of one also requires that unchanged
  // values are not refused for their range.
  EXPECT_NE(imported.err.find("1 bad row(s); nothing was imported"), std::string::npos);
  EXPECT_EQ(board.ReadFile("USER.LOG"), original_);
  EXPECT_FALSE(Exists("Node.Log"));
  EXPECT_FALSE(Exists("USER.SOL"));
}

TEST_P(HostileBoardTest, AnEmptyRecordAddsAUserAtTheEndAsTheEditorDoes) {
  std::string text = RunExchangeOn(board, {"--export", format_.option}).out;
  if (Json()) {
    text +=
        "{\"Record\":null,\"FirstName\":\"ann\",\"LastName\":\"LEE\",\"Password\":\"pw\","
        "\"CallingFrom\":\"Boise, ID\",\"SecurityLevel\":10,\"Comments\":\"new\"}\n";
  } else {
    // Cells left unset stay empty, as the members left out of the JSON row do. Cell 7 carries its
    // own quotes because its value has a comma.
    std::vector<std::string> cells(24);
    cells[4] = "ann", cells[5] = "LEE", cells[6] = "pw", cells[7] = "\"Boise, ID\"";
    cells[9] = "10", cells[21] = "new";
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i)
      row += (i ? "," : "") + cells[i];
    text += row + "\r\n";
  }
  const testing::ExchangeRun imported = Import(text);
  ASSERT_EQ(imported.status, 0) << imported.err << imported.message;
  std::vector<std::uint8_t> log = board.ReadFile("USER.LOG");
  // The new record starts where the tail did, which keeps records on 200-byte bounds: 300 records
  // and 199 bytes of tail become 60200 bytes.
  ASSERT_EQ(log.size(), static_cast<std::size_t>(Count() + 1) * 200);  // over the tail
  EXPECT_TRUE(std::equal(log.begin(), log.begin() + Count() * 200, original_.begin()));
  UserRecord added;
  std::copy(log.end() - 200, log.end(), added.bytes().begin());
  UserRecord expected;
  // The names and the password are stored with a closing carriage return, unlike the calling place
  // and the comments.
  expected.SetFirstName("ann\r");
  expected.SetLastName("LEE\r");
  expected.SetPassword("pw\r");
  expected.SetCallingFrom("Boise, ID");
  // The row gives no access level, user settings, dates or times, so these come from the import
  // itself. The fixed date and time need a run with a fixed clock.
  expected.SetAccessLevel(60);
  expected.SetSecurityLevel(10);
  expected.SetUserSetting1(23);
  expected.SetUserSetting2(-1);
  expected.SetUserSetting3(8);
  expected.SetDateFirstOn("12-22-2026");
  expected.SetDateLastOn("12-22-2026");
  expected.SetTimeFirstOn("09:30:00");
  expected.SetTimeLastOn("09:30:00");
  expected.SetComments("new");
  // The four digits of the stem can vary, so they are checked by range and then copied into the
  // expected record, which lets the comparison cover the whole record.
  const std::string stem = added.UserFileStem();
  EXPECT_EQ(stem.substr(0, 4), "ALPB");
  EXPECT_GE(std::stoi(stem.substr(4)), 1111);
  EXPECT_LE(std::stoi(stem.substr(4)), 9999);
  expected.SetUserFileStem(stem);
  EXPECT_EQ(added, expected);
  EXPECT_EQ(
      board.ChangeLines(),
      std::vector<std::string>{"Added New User # " + std::to_string(Count() + 1) + " - ann LEE"});
}

std::string BoardName(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
  // In the order of the boards in SetUp. Test names can't hold blanks, so the boards' own
  // descriptions won't do; parameters (1, 3) give EveryMark_json_spaced.
  static const char* const kBoards[] = {"EveryByte", "EveryMark", "RandomRecords"};
  return std::string(kBoards[std::get<0>(info.param)]) + "_" +
         kFormats[std::get<1>(info.param)].name;
}

// Each test runs 15 times, three boards by five formats. Range leaves out its end, so a new board
// or format needs a higher bound here, or it is never run.
INSTANTIATE_TEST_SUITE_P(Boards, HostileBoardTest,
                         ::testing::Combine(::testing::Range(0, 3), ::testing::Range(0, 5)),
                         BoardName);

}  // namespace
}  // namespace korva
