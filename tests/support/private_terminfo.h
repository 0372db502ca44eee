// Terminfo entries of a test's own: compiled with tic into a private directory, which TERMINFO
// names while the object lives.
#pragma once

#include <string>

namespace korva::testing {

class PrivateTerminfo {
 public:
  // Compiles the entries of source (terminfo's source form; use= may name the system's entries).
  explicit PrivateTerminfo(const std::string& source);
  ~PrivateTerminfo();
  PrivateTerminfo(const PrivateTerminfo&) = delete;
  PrivateTerminfo& operator=(const PrivateTerminfo&) = delete;

  // Empty when the entries were compiled; otherwise why not (tic missing, or what it said).
  const std::string& error() const { return error_; }

 private:
  std::string dir_;
  std::string error_;
  std::string old_terminfo_;
  bool had_terminfo_ = false;
};

}  // namespace korva::testing
