// Each file and device operation of a scenario made to fail in turn: the box of its number, the
// program ending or going on as the number's kind says, and the files whole.
#include <cerrno>

#include "errors/run_time_errors.h"
#include "soak/key_soak.h"
#include "support/scratch_board.h"
#include "tools/demo_users.h"

namespace korva {
namespace {

struct Scenario {
  const char* name;
  std::vector<KeyCode> keys;  // after the key that closes the title box
  std::vector<int> errors;    // the errnos injected
};

// Ends every answer with Enter, so an empty one is Enter alone: {"PW", ""} gives P, W, Enter,
// Enter. The cast keeps characters above 127 from becoming negative key codes.
std::vector<KeyCode> Typed(std::initializer_list<std::string> answers) {
  std::vector<KeyCode> keys;
  for (const std::string& a : answers) {
    for (char c : a)
      keys.push_back(static_cast<std::uint8_t>(c));
    keys.push_back(kKeyEnter);
  }
  return keys;
}

std::vector<KeyCode> Join(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<int> kFileErrors = {ENOSPC, EIO, EACCES};

std::vector<Scenario> Scenarios() {
  return {
      {"start-up", {kKeyEsc}, kFileErrors},
      {"edit",
       Join({kKeyPgUp, 'e', 'k'}, Typed({"X", "SMITH", "PW", "Akron", "90", "20", "1", "2", "Hi"})),
       kFileErrors},
      {"add", Join({'a'}, Typed({"ANN", "LEE", "PW", "Erie", "", "", "", "", ""})), kFileErrors},
      {"delete", {kKeyPgUp, kKeyDel, 'y', kKeyEnter}, kFileErrors},
      {"tag", {kKeyTab, '9', kKeyEnter, 'y', kKeyEnter, 'k'}, kFileErrors},
      {"untag", {kKeyShiftTab, 'y', kKeyEnter, 'k', 'k'}, kFileErrors},
      {"search", Join({kKeyRight, 'A', kKeyEnter}, Typed({"NOBODY"})), kFileErrors},
      {"listing to file", {'*', 'L', kKeyEnter, 'k'}, kFileErrors},
      {"listing to printer", {'*', 'D', kKeyEnter, kKeyEnter, 'k'}, {ETIMEDOUT, EIO, ENOSPC}},
  };
}

// The result is empty if the run stopped without the program ending. Every screen presented is
// kept, because a box may be gone again by the last one.
struct Outcome {
  std::optional<RunResult> result;
  std::vector<ScreenBuffer> seen;
  int operations = 0;
  std::string failed;  // the operation that failed
};

// Runs the scenario on a fresh board; the operation numbered fail_at (from 1) fails with error.
Outcome RunScenario(const testing::ScratchBoard& board, const Scenario& s, int fail_at, int error) {
  std::vector<UserRecord> users;
  for (int n = 1; n <= 12; ++n)
    users.push_back(DemoUser(n, 3));
  board.WriteUserLog(users);
  std::remove((board.path() + "/Node.Log").c_str());
  std::remove((board.path() + "/KORVA.LOG").c_str());
  Outcome out;
  VirtualPlatform p(board.path());
  // Counts each operation and returns 0 to let it pass or an errno to make it fail. The count is
  // raised before it is compared, so the first operation is 1 and a fail_at of 0 never matches:
  // such a run only counts.
  p.SetFaultHook([&](const char* operation, const std::string&) {
    if (++out.operations != fail_at) return 0;
    out.failed = operation;
    return error;
  });
  p.OnPresent([&](const ScreenBuffer& screen) { out.seen.push_back(screen); });
  p.Keys({'x'});
  for (KeyCode key : s.keys)
    p.Keys({key});
  int spare = 40;  // keys for the boxes of the faults, then the run stops
  p.SetKeySource([&spare] { return spare-- > 0 ? KeyCode{'k'} : kNoKey; });
  out.result = testing::RunUntilDone(p);
  return out;
}

// Looks at one row of every screen the run presented, not just the last.
bool Shows(const std::vector<ScreenBuffer>& seen, int row, const std::string& text) {
  for (const ScreenBuffer& s : seen) {
    if (s.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// A first run without a fault counts the scenario's operations; then each is failed once with each
// errno, on a log written anew. Ten operations and three errnos make thirty runs.
TEST(FaultInjectionTest, EveryOperationFailingInTurn) {
  testing::ScratchBoard board;
  int injected = 0;
  for (const Scenario& s : Scenarios()) {
    const int operations = RunScenario(board, s, 0, 0).operations;
    // Without this, a hook that is never called would leave the loop empty and the scenario would
    // pass untested.
    ASSERT_GT(operations, 0) << s.name;
    std::vector<std::uint8_t> original;
    for (int i = 1; i <= operations; ++i) {
      for (int error : s.errors) {
        SCOPED_TRACE(std::string(s.name) + ", operation " + std::to_string(i) + ", errno " +
                     std::to_string(error));
        Outcome out = RunScenario(board, s, i, error);
        // The expected bytes come from the same twelve users that RunScenario writes, with log
        // version 2 in the first record. They do not depend on the fault, so one build serves the
        // whole scenario.
        if (original.empty()) {
          std::vector<UserRecord> users;
          for (int n = 1; n <= 12; ++n)
            users.push_back(DemoUser(n, 3));
          users[0].SetLogVersion(2);
          original = testing::RecordBytes(users);
        }
        ++injected;
        // Which operation failed decides the number; both its kinds are checked below.
        bool device_op = std::string(s.name) == "listing to printer";
        // One errno can stand for different numbers on a file and on a device, and so for
        // different messages.
        const int number_if_file = DosErrorFromErrno(error, false);
        const int number_if_device = DosErrorFromErrno(error, true);
        const RunTimeError as_file = LookUpRunTimeError(number_if_file);
        const RunTimeError as_device = LookUpRunTimeError(number_if_device);
        // The two kinds of box are told apart by place and text: the fatal one has "ERROR:" and
        // the message on row 12, the other the message on row 11.
        const bool fatal_box = Shows(out.seen, 12, "ERROR:" + std::string(as_file.message));
        const bool device_box = Shows(out.seen, 11, as_file.message) ||
                                (device_op && Shows(out.seen, 11, as_device.message));
        if (out.failed == "temporary") {
          EXPECT_FALSE(fatal_box || device_box) << "a failed safety copy shows a box";
        } else {
          EXPECT_TRUE(fatal_box || device_box) << "no box for the failure";
        }
        if (fatal_box) {
          // Must stop the test here, as the next line reads the result.
          ASSERT_TRUE(out.result.has_value()) << "a fatal error did not end the program";
          EXPECT_NE(out.result->status, 0);
        }
        // The files are whole, and nothing was written where nothing may write.
        std::vector<std::uint8_t> now = board.ReadFile("USER.LOG");
        EXPECT_EQ(now.size() % 200, 0u);
        // The log may grow, as a user can be added, but not shrink. This is an ASSERT because the
        // loop below reads as many bytes of the new log as the original has.
        ASSERT_GE(now.size(), original.size());
        for (std::size_t at = 0; at < original.size(); at += 200) {
          EXPECT_TRUE(testing::ProtectedBytesEqual(&original[at], &now[at]))
              << "record " << at / 200 + 1;
        }
        // RunScenario removes Node.Log, and a fault can keep it from being made again, so a log
        // that cannot be read is accepted. One that is there must consist of whole 80-byte lines.
        try {
          EXPECT_EQ(board.ReadFile("Node.Log").size() % 80, 0u);
        } catch (const std::runtime_error&) {
        }
      }
    }
  }
  std::printf("faults injected: %d\n", injected);
  // Guards against scenarios that shrink until the test proves little.
  EXPECT_GT(injected, 100);
}

}  // namespace
}  // namespace korva
