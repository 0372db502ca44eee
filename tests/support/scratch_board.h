// A board directory of a test's own, removed afterwards, and a run of KORVA on it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/run_korva.h"
#include "data/user_record.h"
#include "platform/virtual_platform.h"

namespace korva::testing {

class ScratchBoard {
 public:
  ScratchBoard();
  ~ScratchBoard();
  ScratchBoard(const ScratchBoard&) = delete;
  ScratchBoard& operator=(const ScratchBoard&) = delete;

  const std::string& path() const { return path_; }
  void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  std::vector<std::uint8_t> ReadFile(const std::string& name) const;
  // The names in the board's directory, sorted.
  std::vector<std::string> Names() const;
  // A USER.LOG of the records, record 1 stamped with the log version 2 as a board's is.
  void WriteUserLog(std::vector<UserRecord> records) const;
  // Node.Log after the four lines that every run starts with.
  std::string ActivityAfterStart() const;
  // The lines of Node.Log, without trailing blanks, leaving out those of a run's start and end.
  std::vector<std::string> ChangeLines() const;

 private:
  std::string path_;
};

// The bytes of a file anywhere, as text (empty when it cannot be read).
std::string HostFileText(const std::string& path);
// lstat of a path that must be there.
struct stat LstatOf(const std::string& path);

// An activity-log record: the text blank-filled to 80 bytes.
std::string LogRecord(const std::string& text);

// The bytes of records laid end to end.
std::vector<std::uint8_t> RecordBytes(const std::vector<UserRecord>& records);

// A live user with the given names (stored with their carriage returns) and levels.
UserRecord MakeUser(const std::string& first, const std::string& last, int access = 60,
                    int security = 10);

// Runs KORVA until it ends (the result) or its script runs out (nullopt).
std::optional<RunResult> RunUntilDone(VirtualPlatform& platform,
                                      const std::vector<std::string>& args = {});

}  // namespace korva::testing
