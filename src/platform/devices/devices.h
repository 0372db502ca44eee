// DOS character devices for output: the printers and the serial ports.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korva {

// The device a name stands for ("LPT1", "LPT2", "LPT3", "COM1", "COM2"; PRN is LPT1), whatever
// its case and with or without the colon; nullopt for any other name.
std::optional<std::string> DeviceName(std::string_view name);

// How activity lines reach the printer: the lines of a run as one job (the default), or each
// line as a job of its own (KORVA_LPTLOG=line).
enum class ActivityPrinting { kOneJobARun, kJobALine };
// KORVA_LPTLOG: unset, empty or "run" (any case) for one job a run, "line" for a job a line;
// nullopt for any other value, with the problem in words.
std::optional<ActivityPrinting> ActivityPrintingMode(std::string& problem);

// An open device. Failures go to the ErrorSink with the DOS number of a device error; the failed
// write then has no effect. Opening and each write wait for a device that does not answer for at
// most a time limit from the last byte it took (then error 24; the next write waits afresh); a
// wait that the ErrorSink's wait check ends gives the device up without a report: nothing more
// is sent.
class DeviceChannel {
 public:
  virtual ~DeviceChannel() = default;
  /// Sends the bytes.
  virtual void Write(std::string_view bytes) = 0;
  /// Ends the output (a print job is handed over now). A command is waited for while it takes
  /// what it was given and then ends, at most the time limit from the last byte it took; one
  /// that ends without taking it all is error 25, and a failing status is reported unless a
  /// write has already reported one.
  virtual void Close() = 0;
  /// Ends the output unfinished: a print job is cancelled, nothing of it printed; any other
  /// device is closed as by Close.
  virtual void Cancel() { Close(); }
  /// Waits until the device has taken what was written, at most the time limit from the last
  /// byte it took: a command has read it (one that ends first fails as at Close), a print
  /// server has received it.
  virtual void WaitTaken() {}
  /// The print job the output goes to ("queue-12"), or empty when it goes to no print job.
  virtual std::string JobName() const { return {}; }
  /// Should a signal end KORVA while the device is open, what was written is handed over (a
  /// command sees the end of its input and finishes its job) instead of ended with KORVA.
  virtual void HandOverOnEnd() {}
};

}  // namespace korva
