// The one handler of failed file and device operations, and its table of messages.
#pragma once

#include <string>

#include "data/korva.h"

namespace korva {

struct RunTimeError {
  const char* message;
  bool device;  // a device error: shown, and the work goes on; otherwise the program ends
};

// The message and kind of an error number; "Error Unknown    " (fatal) for a number not listed.
RunTimeError LookUpRunTimeError(int number);

// How many of a run's device errors shown in boxes are kept for standard error at its end.
inline constexpr std::size_t kDeviceErrorReportsKept = 10;

// Makes the handler the platform's: device errors show their box and return (the failed step
// has no effect; 52 sets BadNameMark); other errors end the program through the fatal box.
// Unattended, messages go to standard error instead. Device errors are counted; the first of
// those shown in boxes are kept, with what failed, in DeviceErrorReports.
void InstallRunTimeErrorHandler(Korva& k);

// For the last steps of a run that is ending: every error is kept in DeviceErrorReports (and
// counted) for standard error, and the step goes on; no box, no end.
void KeepDeviceErrorsForTheEnd(Korva& k);

}  // namespace korva
