/*
 * Turns a numbered failure of a file or device operation into its message and decides whether the
 * run goes on. The handler installed on the platform looks the number up, then passes it to the
 * unattended or the on-screen path. Both leave by throwing ProgramEnd for a fatal error and return
 * after a device error, so the caller carries on. For the last steps of a run another handler
 * takes its place, which just counts and records.
 */
#include "errors/run_time_errors.h"

#include <algorithm>

#include "data/text.h"
#include "platform/program_end.h"
#include "screen/colors.h"
#include "screen/message_box.h"

namespace korva {
namespace {

struct Entry {
  int number;
  RunTimeError error;
};

// Looked up by number, so gaps are allowed. The blanks in the messages are part of the box layout,
// since HandleOnScreen prints them as they stand; ErrorLine trims them.
constexpr Entry kErrors[] = {
    {1, {"NEXT w/o FOR", false}},
    {2, {"Syntax Error ", false}},
    {3, {"Return w/o GoSub ", false}},
    {4, {"Out Of Data ", false}},
    {5, {"Illegal Function Call ", false}},
    {6, {"Overflow ", false}},
    {7, {"Out Of Memory ", false}},
    {8, {"Undefined Line No.", false}},
    {9, {"Subscript Out Of Range ", false}},
    {10, {"Duplicate Definition ", false}},
    {11, {"Division By Zero ", false}},
    {12, {"Illegal Direct", false}},
    {13, {"Type Mismatch ", false}},
    {14, {"Out Of String Space ", false}},
    {16, {"String Formula Too Complex", false}},
    {19, {"No Resume ", false}},
    {20, {"Resume w/o Error ", false}},
    {24, {" Device Timeout ", true}},
    {25, {"   Device Fault    ", true}},
    {27, {"   Out Of Paper    ", true}},
    {39, {"Case Else Expected ", false}},
    {40, {"Variable Required ", false}},
    {50, {"Field Overflow ", false}},
    {51, {"Internal Error ", false}},
    {52, {"  Bad FileName or Number ", true}},
    {53, {"File Not Found ", false}},
    {54, {"Bad File Mode ", false}},
    {55, {"File Already Open ", false}},
    {56, {"Filed Statement Active ", false}},
    {57, {"    Device I/O Error  ", true}},
    {58, {"File Already Exists ", false}},
    {59, {"Bad Record Length ", false}},
    {61, {"Disk Full     ", false}},
    {62, {"Input Past End O' File ", false}},
    {63, {"Bad Record Number ", false}},
    {67, {"Too Many Files ", false}},
    {68, {" Device UnAvailable ", true}},
    {69, {"Comm. Buffer Overflow ", false}},
    {70, {"Permission Denied ", false}},
    {71, {"Disk Not Ready ", false}},
    {72, {"Disk-Media Error ", false}},
    {73, {"Advanced Feature UnAvailable ", false}},
    {74, {"Rename Across Disks ", false}},
    {75, {"Path/File Access Error ", false}},
    {76, {"Path Not Found ", false}},
};
// With device false, a number missing from the table ends the run.
constexpr RunTimeError kUnknown = {"Error Unknown    ", false};
constexpr char kExiting[] = "     Exiting to System.    ";

// Number 8 with the detail "x" gives "korva: error 8: Undefined Line No. (x)".
std::string ErrorLine(const RunTimeError& error, int number, const std::string& detail) {
  return "korva: error " + std::to_string(number) + ": " + Trimmed(error.message) + " (" + detail +
         ")";
}

// Once KORVA is ending: a device error is only kept for standard error, like those shown.
void KeepForTheEnd(Korva& k, int number, const std::string& detail) {
  // The count goes on when the list is full: twelve errors leave DeviceErrors up by 12 but at most
  // ten reports.
  ++k.DeviceErrors;
  if (k.DeviceErrorReports.size() < kDeviceErrorReportsKept) {
    k.DeviceErrorReports.push_back(ErrorLine(LookUpRunTimeError(number), number, detail));
  }
}

void HandleUnattended(Korva& k, const RunTimeError& error, int number, const std::string& detail) {
  const std::string line = ErrorLine(error, number, detail);
  // A colon in the command line makes even a device error end the run. The line travels in the
  // exception and is not written here as well.
  if (!error.device || k.CommandLine.find(':') != std::string::npos) throw ProgramEnd(1, line);
  k.platform.WriteErrorLine(line);
  ++k.DeviceErrors;
  if (number == 52) k.BadNameMark = true;
}

void HandleOnScreen(Korva& k, const RunTimeError& error, int number, const std::string& detail) {
  ScreenBuffer& s = k.screen;
  if (!error.device) {
    try {
      // Caught just to add what failed to the message; the exit status is passed on unchanged.
      ShowFatalError(k, error.message, kExiting);
    } catch (const ProgramEnd& end) {
      throw ProgramEnd(end.status(), end.message() + " (" + detail + ")");
    }
  }
  // The box comes first, as the two texts are printed over it.
  ShowMessageBox(k, "", 1);
  s.PrintAt(11, 28, error.message);
  s.PrintAt(12, 28, " Hit Any Key To Continue. ");
  WaitForKey(k);
  ++k.DeviceErrors;
  // This ending error is counted above but not added to DeviceErrorReports, because its line goes
  // out with ProgramEnd.
  if (k.CommandLine.find(':') != std::string::npos) {
    SetColors(k, 7, 0);
    s.Clear();
    WaitForKey(k);
    throw ProgramEnd(1, ErrorLine(error, number, detail));
  }
  if (k.DeviceErrorReports.size() < kDeviceErrorReportsKept) {
    k.DeviceErrorReports.push_back(ErrorLine(error, number, detail));
  }
  if (number == 52) k.BadNameMark = true;
}

}  // namespace

RunTimeError LookUpRunTimeError(int number) {
  auto it = std::find_if(std::begin(kErrors), std::end(kErrors),
                         [number](const Entry& e) { return e.number == number; });
  return it == std::end(kErrors) ? kUnknown : it->error;
}

void KeepDeviceErrorsForTheEnd(Korva& k) {
  k.platform.Errors().SetHandler(
      [&k](int number, const std::string& detail) { KeepForTheEnd(k, number, detail); });
}

void InstallRunTimeErrorHandler(Korva& k) {
  // The handler holds k by reference, so k must outlive it. Unattended is read at the time of the
  // error, not at installation.
  k.platform.Errors().SetHandler([&k](int number, const std::string& detail) {
    const RunTimeError error = LookUpRunTimeError(number);
    if (k.Unattended) {
      HandleUnattended(k, error, number, detail);
    } else {
      HandleOnScreen(k, error, number, detail);
    }
  });
}

}  // namespace korva
