// Where failed file and device operations report their DOS error number.
#pragma once

#include <functional>
#include <string>

namespace korva {

class ErrorSink {
 public:
  // Takes a DOS error number and a line saying what failed. A handler that returns lets the
  // failed step go without effect; one that ends the program throws ProgramEnd.
  using Handler = std::function<void(int number, const std::string& detail)>;

  void SetHandler(Handler handler) { handler_ = std::move(handler); }

  // Calls the handler; without one, ends the program with status 1 and the detail.
  void Report(int number, const std::string& detail);

 private:
  Handler handler_;
};

// The DOS error number for an errno of a failed operation on a file or on a device.
int DosErrorFromErrno(int error, bool on_device);

}  // namespace korva
