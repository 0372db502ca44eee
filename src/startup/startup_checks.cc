#include "startup/startup_checks.h"

#include <memory>
#include <string>

#include "data/activity_log.h"
#include "data/file_operations.h"
#include "screen/date_time_text.h"

namespace korva {
namespace {

// "Jan. 5, 2026 at 9:30 am ": the date without its leading blanks, and the time.
std::string WhenText(Korva& k) {
  const LocalTime now = k.platform.Now();
  std::string date = DateText(DateString(now));
  date.erase(0, date.find_first_not_of(' '));
  return date + " at " + TimeText(TimeString(now));
}

}  // namespace

void WriteOpeningLines(Korva& k) {
  WriteLogLine(k, "");
  WriteLogLine(k, "Brevanto started on " + WhenText(k));
  WriteLogLine(k, "KORVA Version 1.81");
  WriteLogLine(k, "Active command line switches: " + k.platform.FromLocaleText(k.CommandLine));
}

void WriteClosingLine(Korva& k) {
  WriteLogLine(k, "Brevanto completed on " + WhenText(k));
}

void RemoveLeftoverSafetyCopies(Korva& k) {
  RemoveLeftoverCopies(k, ".\\USER.SOL");
  RemoveLeftoverCopies(k, ".\\INDEX.SOL");
}

void MakeSafetyCopies(Korva& k) {
  if (!k.NoBackup)
    k.SafetyCopies.push_back(StartCopyFileKeepStamp(k, ".\\USER.LOG", ".\\USER.SOL"));
  if (FileExists(k, "INDEX.LOG")) {
    k.SafetyCopies.push_back(StartCopyFileKeepStamp(k, ".\\INDEX.LOG", ".\\INDEX.SOL"));
  }
}

void WaitForSafetyCopies(Korva& k) {
  // The results are not looked at: a failed safety copy does not stop the run.
  for (std::unique_ptr<BackgroundCopy>& copy : k.SafetyCopies)
    copy->Wait();
  k.SafetyCopies.clear();
}

}  // namespace korva
