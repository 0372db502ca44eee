/*
 * Gives a test a temporary board directory, fills it with user records, runs KORVA on it and reads
 * back what the run left. Node.Log is handled as 80-byte records without line ends, which
 * ActivityAfterStart, ChangeLines and LogRecord all rely on.
 */
#include "support/scratch_board.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace korva::testing {

ScratchBoard::ScratchBoard() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korva-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchBoard::~ScratchBoard() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchBoard::WriteFile(const std::string& name,
                             const std::vector<std::uint8_t>& bytes) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::vector<std::uint8_t> ScratchBoard::ReadFile(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void ScratchBoard::WriteUserLog(std::vector<UserRecord> records) const {
  // The vector is a copy, so the caller's first record is not stamped. An empty list writes an
  // empty file.
  if (!records.empty()) records[0].SetLogVersion(2);
  WriteFile("USER.LOG", RecordBytes(records));
}

std::string ScratchBoard::ActivityAfterStart() const {
  std::vector<std::uint8_t> bytes = ReadFile("Node.Log");
  std::string log(bytes.begin(), bytes.end());
  // Skips four records of 80 bytes. A shorter log comes back whole behind a marker, so a failed
  // comparison shows what it held.
  return log.size() >= 320 ? log.substr(320) : "(no start lines) " + log;
}

std::vector<std::string> ScratchBoard::ChangeLines() const {
  std::vector<std::uint8_t> bytes = ReadFile("Node.Log");
  std::vector<std::string> lines;
  // Takes whole records only: of 200 bytes it reads two and ignores the last 40.
  for (std::size_t at = 0; at + 80 <= bytes.size(); at += 80) {
    std::string line(bytes.begin() + at, bytes.begin() + at + 80);
    // For an all-blank record npos + 1 is 0, so the line becomes empty and is skipped below.
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty() || line.rfind("Brevanto ", 0) == 0 || line == "KORVA Version 1.81" ||
        line.rfind("Active command line switches:", 0) == 0) {
      continue;
    }
    lines.push_back(line);
  }
  return lines;
}

std::string LogRecord(const std::string& text) {
  std::string r = text;
  // Also cuts text longer than 80 bytes, so the result is one record either way.
  r.resize(80, ' ');
  return r;
}

std::vector<std::string> ScratchBoard::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  // A directory is listed in no set order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::uint8_t> RecordBytes(const std::vector<UserRecord>& records) {
  std::vector<std::uint8_t> bytes;
  for (const UserRecord& r : records)
    bytes.insert(bytes.end(), r.bytes().begin(), r.bytes().end());
  return bytes;
}

UserRecord MakeUser(const std::string& first, const std::string& last, int access, int security) {
  UserRecord r;
  r.SetFirstName(first + "\r");
  r.SetLastName(last + "\r");
  r.SetPassword("SECRET\r");
  r.SetCallingFrom("Dayton, OH");
  r.SetAccessLevel(static_cast<std::int16_t>(access));
  r.SetSecurityLevel(static_cast<std::int16_t>(security));
  r.SetDateFirstOn("01-05-1991");
  r.SetTimeFirstOn("10:15:00");
  r.SetDateLastOn("09-15-1993");
  r.SetTimeLastOn("21:07:00");
  r.SetTimesOn(12);
  r.SetComments("");
  return r;
}

std::optional<RunResult> RunUntilDone(VirtualPlatform& platform,
                                      const std::vector<std::string>& args) {
  // Only ScriptEnded becomes nullopt; other exceptions reach the test. The platform belongs to the
  // caller, who can still read its screen and clock afterwards.
  try {
    return RunKorva(platform, args);
  } catch (const ScriptEnded&) {
    return std::nullopt;
  }
}

std::string HostFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct stat LstatOf(const std::string& path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so the link itself is described. On failure the test is
  // marked failed and a zeroed st is returned.
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

}  // namespace korva::testing
