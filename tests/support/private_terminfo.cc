/*
 * Compiles terminfo source with tic in a fresh temporary directory and points TERMINFO at the
 * result until destruction. When tic is missing or fails, the constructor fills error_ and returns
 * before it touches the environment; an empty error_ tells the destructor to put TERMINFO back.
 */
#include "support/private_terminfo.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace korva::testing {

PrivateTerminfo::PrivateTerminfo(const std::string& source) {
  std::string pattern = (std::filesystem::temp_directory_path() / "korva-terminfo-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  if (std::system("command -v tic >/dev/null 2>&1") != 0) {
    error_ = "tic is not installed (Debian: ncurses-bin)";
    return;
  }
  // The unnamed stream is closed at the end of this statement, so the source is on disk before tic
  // reads it.
  std::ofstream(dir_ + "/entries.ti") << source;
  const std::string command =
      "tic -x -o '" + dir_ + "/db' '" + dir_ + "/entries.ti' >'" + dir_ + "/tic.out' 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::ifstream said(dir_ + "/tic.out");
    error_ = "tic failed: " + std::string(std::istreambuf_iterator<char>(said), {});
    return;
  }
  // An unset variable is told apart from an empty one, so that the destructor can unset it again.
  if (const char* old = std::getenv("TERMINFO")) {
    had_terminfo_ = true;
    old_terminfo_ = old;
  }
  ::setenv("TERMINFO", (dir_ + "/db").c_str(), 1);
}

PrivateTerminfo::~PrivateTerminfo() {
  if (error_.empty()) {
    if (had_terminfo_) {
      ::setenv("TERMINFO", old_terminfo_.c_str(), 1);
    } else {
      ::unsetenv("TERMINFO");
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace korva::testing
