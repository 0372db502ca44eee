// Where failed file and device operations report their DOS error number, and where a device
// that keeps the program waiting asks whether to go on.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace korva {

class ErrorSink {
 public:
  // Takes a DOS error number and a line saying what failed. A handler that returns lets the
  // failed step go without effect; one that ends the program throws ProgramEnd.
  using Handler = std::function<void(int number, const std::string& detail)>;

  void SetHandler(Handler handler) { handler_ = std::move(handler); }

  // Calls the handler; without one, ends the program with status 1 and the detail.
  void Report(int number, const std::string& detail);

  // Asked now and then while a device is waited for: true when the wait is to end at once (the
  // operator pressed Esc). Without a check, waits last their time limit.
  using WaitCheck = std::function<bool()>;
  // Sets the check; returns the one it replaces.
  WaitCheck SetWaitCheck(WaitCheck check) { return std::exchange(wait_check_, std::move(check)); }
  bool StopWaiting() { return wait_check_ && wait_check_(); }

  // How many time limits in a row a device may take nothing before it is given up; 0 (the
  // default) never: the operator decides.
  void SetStallLimit(int limits) { stall_limit_ = limits; }
  int StallLimit() const { return stall_limit_; }

 private:
  Handler handler_;
  WaitCheck wait_check_;
  int stall_limit_ = 0;
};

// The DOS error number for an errno of a failed operation on a file or on a device.
int DosErrorFromErrno(int error, bool on_device);

}  // namespace korva
