/*
 * Checks the search through user records, first as a rule and then as a user meets it.
 * RecordMatches is called directly with a record, a choice letter and a text, while the SearchTest
 * cases queue keys for a virtual platform, run the program until they are used up and judge it by
 * its screens and tones. All keys are queued before the run, and the first one must close the
 * title box. The searches share one log of five records, so the expected record numbers depend on
 * its order. The last test calls SearchRecords itself, to watch the clock while the final box
 * waits.
 */
#include "bulk/search_records.h"

#include "bulk/search_matcher.h"

#include "support/screen_fixture.h"

namespace korva {
namespace {

using testing::MakeUser;
using testing::RunUntilDone;

// The first name is ANN in all of these records. The password gets the carriage return that ends a
// field; the comments are stored as given.
UserRecord User(const std::string& last, int access, int security, int times_on,
                const std::string& password = "SECRET", const std::string& comments = "") {
  UserRecord r = MakeUser("ANN", last, access, security);
  r.SetPassword(password + "\r");
  r.SetTimesOn(times_on);
  r.SetComments(comments);
  return r;
}

TEST(RecordMatchesTest, MatchingRules) {
  struct Case {
    const char* name;
    UserRecord record;
    char choice;
    std::string text;
    bool matches;
  };
  // A looks in the text fields and the joined name, E in the comments, B at access, C at security
  // and D at the number of calls. Text is found anywhere and in either case, but a number must
  // agree as a whole: 60 finds neither 600 nor 160, and 007 does not find 7. An empty text finds
  // any record under A, yet under a number choice it finds just the value 0.
  const std::vector<Case> cases = {
      {"lower case finds Smith", User("Smith", 60, 10, 5), 'A', "smith", true},
      {"and SMITH in a password", User("Doe", 60, 10, 5, "XSMITHX"), 'A', "smith", true},
      {"the place is searched", User("Doe", 60, 10, 5), 'A', "dayton", true},
      {"no such name", User("Doe", 60, 10, 5), 'A', "smith", false},
      {"first and last name joined by one blank", User("Doe", 60, 10, 5), 'A', "ann doe", true},
      {"part of each name", User("Doe", 60, 10, 5), 'A', "NN DO", true},
      {"not the last name first", User("Doe", 60, 10, 5), 'A', "DOE ANN", false},
      {"not two blanks between them", User("Doe", 60, 10, 5), 'A', "ANN  DOE", false},
      {"not the last name and the password", User("Doe", 60, 10, 5), 'A', "DOE SECRET", false},
      {"not the names joined without a blank", User("Doe", 60, 10, 5), 'A', "ANNDOE", false},
      {"a blank in one field alone, as before", User("Doe", 60, 10, 5), 'A', "ton, o", true},
      {"the joined name is not searched for E", User("Doe", 60, 10, 5), 'E', "ANN DOE", false},
      {"the carriage return is part of the field", User("Doe", 60, 10, 5), 'A', "DOE\r ", true},
      {"empty text: any record", User("Doe", 60, 10, 5), 'A', "", true},
      {"comments", User("Doe", 60, 10, 5, "S", "Pays by check"), 'E', "CHECK", true},
      {"comments only", User("Doe", 60, 10, 5), 'E', "DOE", false},
      {"access 60", User("Doe", 60, 10, 5), 'B', "60", true},
      {"not 600", User("Doe", 600, 10, 5), 'B', "60", false},
      {"not 160", User("Doe", 160, 10, 5), 'B', "60", false},
      {"leading zeros never match", User("Doe", 60, 10, 7), 'D', "007", false},
      {"calls 7", User("Doe", 60, 10, 7), 'D', "7", true},
      {"calls above 32767", User("Doe", 60, 10, 40000), 'D', "4000", false},
      {"security 0", User("Doe", 60, 0, 5), 'C', "0", true},
      {"security 10 is not 0", User("Doe", 60, 10, 5), 'C', "0", false},
      {"empty text matches a value of 0", User("Doe", 0, 10, 5), 'B', "", true},
      {"empty text does not match 5", User("Doe", 60, 10, 5), 'D', "", false},
      {"letters match no number", User("Doe", 0, 10, 5), 'B', "ABCD", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecordMatches(c.record, c.choice, c.text), c.matches) << c.name;
  }
}

// The names joined as they read: each up to its carriage return, blanks at either end left out.
TEST(RecordMatchesTest, TheFullNameAsItReads) {
  struct Case {
    const char* first;
    const char* last;
    const char* text;
    bool matches;
  };
  // The second case joins to SUSAN WRIGHT once the outer blanks are gone. The carriage return is
  // dropped in joining, so SUSAN with its return is found in the single field, while SUSAN WRIGHT
  // with one is found nowhere.
  const Case cases[] = {
      {"Susan\r", "Wright\r", "SAN WRI", true},
      {"  SUSAN  \r", " WRIGHT\r", "susan wright", true},
      {"SUSAN\r", "WRIGHT\r", "SUSAN\r", true},  // one field alone, its carriage return too
      {"SUSAN\r", "WRIGHT\r", "SUSAN WRIGHT\r", false},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "DOE\r", "xyz doe", true},  // a name with no return
      {"SUSAN\rX", "WRIGHT\r", "SUSAN X", false},  // what lies past the return is not the name
  };
  for (const Case& c : cases) {
    UserRecord r = MakeUser("", "");
    r.SetFirstName(c.first);
    r.SetLastName(c.last);
    EXPECT_EQ(RecordMatches(r, 'A', c.text), c.matches)
        << c.first << "/" << c.last << "/" << c.text;
  }
}

// Records 2, 3 and 5 hold SMITH, record 4 is DOE with access 160, and record 1 is ONE. The program
// starts on record 1, and PgUp goes to the next higher number.
class SearchTest : public ::testing::Test {
 protected:
  SearchTest() {
    board_.WriteUserLog({User("ONE", 60, 10, 5), User("SMITH", 60, 10, 5), User("SMITH", 90, 20, 5),
                         User("DOE", 160, 30, 5), User("SMITHSON", 60, 40, 5)});
    platform_.Keys({'x'});  // closes the title box
  }
  // Starts the program on record `from` and types a search.
  void Search(RecordNumber from, KeyCode arrow, const std::string& choice,
              const std::string& text) {
    for (RecordNumber r = 1; r < from; ++r)
      platform_.Keys({kKeyPgUp});
    platform_.Keys({arrow});
    platform_.Text(choice);
    // The choice field holds two characters and is taken as soon as it is full, so Enter is sent
    // just for a shorter choice. An extra Enter would answer the question for the text.
    if (choice.size() < 2) platform_.Keys({kKeyEnter});
    platform_.Text(text);
    platform_.Keys({kKeyEnter});
  }
  std::string Row(int row) { return platform_.Screen().RowText(row); }
  // The first screen shown whose row holds the text.
  static const ScreenBuffer* Showing(const std::vector<ScreenBuffer>& seen, int row,
                                     const std::string& text) {
    // The pointer leads into the caller's vector and holds until that vector grows or goes away.
    // With no such screen it is null, which callers must check first.
    for (const ScreenBuffer& s : seen) {
      if (s.RowText(row).find(text) != std::string::npos) return &s;
    }
    return nullptr;
  }
  // The first 22 columns hold the whole text for one-digit numbers, as in "  User Record # 3 of
  // 5".
  std::string RecordLine() { return Row(4).substr(0, 22); }

  testing::ScratchBoard board_;
  VirtualPlatform platform_{board_.path()};
};

// Record 2 is a SMITH itself, so a search that began with the record on screen would stay there
// and not reach 3.
TEST_F(SearchTest, ForwardFindsTheNextMatchNeverTheStartingRecord) {
  Search(2, kKeyRight, "a", "smith");
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(RecordLine(), "  User Record # 3 of 5");
  EXPECT_EQ(platform_.Tones().back(), (RecordedTone{1575, 1}));
}

// The start, SMITHSON in record 5, would match as well; going back past DOE in record 4 gives 3.
TEST_F(SearchTest, BackwardFindsThePreviousMatch) {
  Search(5, kKeyLeft, "A", "smith");
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(RecordLine(), "  User Record # 3 of 5");
}

TEST_F(SearchTest, AtEitherEndNothingIsFoundAndTheStartComesBack) {
  struct Case {
    RecordNumber from;
    KeyCode arrow;
  };
  // No record lies beyond 5 going forward or before 1 going back. Each case has a platform of its
  // own, since a script of keys is used up by one run.
  for (const Case& c : {Case{5, kKeyRight}, Case{1, kKeyLeft}}) {
    VirtualPlatform p(board_.path());
    std::vector<ScreenBuffer> seen;
    // Keeps each screen shown, because the box is gone again by the time the run ends.
    p.OnPresent([&](const ScreenBuffer& s) { seen.push_back(s); });
    p.Keys({'x'});
    for (RecordNumber r = 1; r < c.from; ++r)
      p.Keys({kKeyPgUp});
    p.Keys({c.arrow, 'A', kKeyEnter});
    p.Text("ONE");  // record 1 holds it: the start is never examined
    p.Keys({kKeyEnter, 'k'});
    ASSERT_FALSE(RunUntilDone(p).has_value());
    const ScreenBuffer* box = Showing(seen, 11, "String NOT Found.");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->RowText(11).substr(22, 35), "         String NOT Found.         ");
    EXPECT_EQ(box->RowText(13).substr(27, 26), " Hit Any Key To Continue. ");
    EXPECT_EQ(p.Screen().RowText(4).substr(0, 22),
              "  User Record # " + std::to_string(c.from) + " of 5");
    EXPECT_TRUE(p.ScriptDone()) << "the key after the box was not taken";
  }
}

TEST_F(SearchTest, EscDuringTheScanAbortsAndOtherKeysAreSwallowed) {
  std::vector<ScreenBuffer> seen;
  platform_.OnPresent([&](const ScreenBuffer& s) { seen.push_back(s); });
  // No record holds this text, so nothing but Esc can end the scan before the last record.
  Search(1, kKeyRight, "A", "NOBODY");
  platform_.Keys({'q', kKeyPgUp, kKeyEsc, 'k'});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  const ScreenBuffer* box = Showing(seen, 11, "Search Aborted By User");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->RowText(11).substr(22, 35), "       Search Aborted By User      ");
  // The keyboard is read before each block: the Esc typed after the other keys stops the scan
  // before the block of record 2.
  EXPECT_EQ(box->RowText(4).substr(0, 22), "  User Record # 2 of 5") << "where the scan stopped";
  EXPECT_EQ(RecordLine(), "  User Record # 1 of 5");
}

TEST_F(SearchTest, AFullNameIsFoundForwardAndBackward) {
  struct Case {
    RecordNumber from;
    KeyCode arrow;
    const char* text;
    const char* found;  // the record line after the search
  };
  const Case cases[] = {
      {1, kKeyRight, "ann doe", "  User Record # 4 of 5"},
      {1, kKeyRight, "NN SMITH", "  User Record # 2 of 5"},
      {5, kKeyLeft, "ann smith", "  User Record # 3 of 5"},  // the start, SMITHSON, is not examined
      {3, kKeyLeft, "Ann One", "  User Record # 1 of 5"},
      {1, kKeyRight, "smithson", "  User Record # 5 of 5"},   // no blank: one field, as before
      {5, kKeyLeft, "doe secret", "  User Record # 5 of 5"},  // not found: the start again
  };
  for (const Case& c : cases) {
    VirtualPlatform p(board_.path());
    p.Keys({'x'});
    for (RecordNumber r = 1; r < c.from; ++r)
      p.Keys({kKeyPgUp});
    p.Keys({c.arrow, 'A', kKeyEnter});
    p.Text(c.text);
    p.Keys({kKeyEnter});
    ASSERT_FALSE(RunUntilDone(p).has_value());
    EXPECT_EQ(p.Screen().RowText(4).substr(0, 22), c.found) << c.text;
  }
}

TEST_F(SearchTest, NumberChoicesAndTheRememberedChoiceAndText) {
  Search(1, kKeyRight, "b", "160");
  platform_.Pause(1);  // keys typed during a scan are swallowed; these come after it
  // Home goes back to record 1, and the arrow asks for the choice once more. The script ends
  // there, which leaves the question on the screen to be read.
  platform_.Keys({kKeyHome, kKeyRight});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(Row(11).substr(29, 11), "Choice > B\xb0") << "the last choice is offered";

  VirtualPlatform p(board_.path());
  p.Keys({'x', kKeyRight, 'b', kKeyEnter});
  p.Text("160");
  p.Keys({kKeyEnter});
  p.Pause(1);
  // The two Enters accept the remembered choice and the remembered text unchanged.
  p.Keys({kKeyHome, kKeyRight, kKeyEnter, kKeyEnter});  // the same search again
  ASSERT_FALSE(RunUntilDone(p).has_value());
  EXPECT_EQ(p.Screen().RowText(4).substr(0, 22), "  User Record # 4 of 5");
  // Record 4 is what the first search found too, so the screen alone does not show that the second
  // one ran. Each match sounds one tone, hence two.
  EXPECT_EQ(p.Tones().size(), 2u) << "two matches";
}

TEST_F(SearchTest, AWrongChoiceSoundsTheToneAndAsksAgain) {
  platform_.Keys({kKeyRight, 'A', 'B'});  // two letters fill the field and are refused
  platform_.Keys({kKeyEnter});            // an empty choice is refused too
  platform_.Keys({'a', kKeyEnter});
  platform_.Text("DOE");
  platform_.Keys({kKeyEnter});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(RecordLine(), "  User Record # 4 of 5");
  // One tone for AB and one for the empty choice. The lower case letter that follows is accepted
  // without it.
  EXPECT_EQ(std::count(platform_.Tones().begin(), platform_.Tones().end(), RecordedTone{37, 4}), 2);
}

TEST_F(SearchTest, QuitLeavesAtOnceAndIsOfferedNextTime) {
  // PgUp goes to record 2 and q with Enter leaves the search without asking for a text. The left
  // arrow then opens the question again, which must offer Q.
  platform_.Keys({kKeyPgUp, kKeyRight, 'q', kKeyEnter, kKeyLeft});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(Row(11).substr(29, 11), "Choice > Q\xb0");
  EXPECT_EQ(RecordLine(), "  User Record # 2 of 5");
}

TEST_F(SearchTest, ALongerTextIsCutForANumberChoice) {
  Search(1, kKeyRight, "A", "SMITH");  // finds record 2
  platform_.Pause(1);
  // The remembered SMITH comes up as the text again and is cut to four characters for a number.
  // Letters match no number, so the search ends in the box that the later key closes, and record 2
  // stays.
  platform_.Keys({kKeyRight, 'D', kKeyEnter, kKeyEnter});  // "SMIT" as a number: no match
  platform_.Pause(1);
  platform_.Keys({'k'});
  ASSERT_FALSE(RunUntilDone(platform_).has_value());
  EXPECT_EQ(RecordLine(), "  User Record # 2 of 5");
}

TEST_F(SearchTest, TheStatusLineWaitsDuringTheFinalBox) {
  Korva k(platform_);
  // SearchRecords is called without the program around it, so the log is opened and its records
  // counted here.
  k.log.Open();
  k.RecordCount = k.log.CountRecords();
  std::vector<std::int64_t> fired;
  // Notes the clock whenever the timer fires. An empty list at the end shows that it was held back
  // although the box waited up to the 60,000 ms it was armed with.
  platform_.Timer().Arm(0, 60'000, [&] { fired.push_back(platform_.MonotonicMs()); });
  platform_.ReadKeyNoWait();  // the title key of the fixture is not wanted here
  platform_.Keys({'A', kKeyEnter});
  platform_.Text("NOBODY");
  platform_.Keys({kKeyEnter});
  // No key follows the search text, so the box waits out its time, and the next read finds the
  // script used up and throws.
  EXPECT_THROW(SearchRecords(k, kKeyRight, k.RecordCount, k.CurrentRecord), ScriptEnded);
  EXPECT_EQ(platform_.MonotonicMs(), 60'000) << "the box waited its 60 seconds";
  EXPECT_TRUE(fired.empty()) << "the status line was redrawn during the wait";
}

}  // namespace
}  // namespace korva
