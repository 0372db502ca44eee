// Ending the program: thrown from anywhere, caught in main, which restores the terminal.
#pragma once

#include <string>
#include <utility>

namespace korva {

class ProgramEnd {
 public:
  explicit ProgramEnd(int status, std::string message = {})
      : status_(status), message_(std::move(message)) {}
  // The process exit status: 0 for a normal end.
  int status() const { return status_; }
  // A line for standard error once the terminal is restored; empty for none.
  const std::string& message() const { return message_; }

 private:
  int status_;
  std::string message_;
};

}  // namespace korva
