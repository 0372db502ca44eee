#include "startup/startup_checks.h"

#include <memory>
#include <optional>
#include <string>

#include "data/activity_log.h"
#include "data/file_operations.h"
#include "errors/lock_wait_notice.h"
#include "screen/date_time_text.h"

namespace korva {
namespace {

// A DOS name without its directory.
std::string BareName(const std::string& name) {
  return name.substr(name.find_last_of("\\/:") + 1);
}

// "Jan. 5, 2026 at 9:30 am ": the date without its leading blanks, and the time.
std::string WhenText(Korva& k) {
  const LocalTime now = k.platform.Now();
  std::string date = DateText(DateString(now));
  date.erase(0, date.find_first_not_of(' '));
  return date + " at " + TimeText(TimeString(now));
}

// The line that says why a safety copy was not made.
std::string SafetyCopyNotMade(const BackgroundCopy& copy, int result) {
  const std::string to = BareName(copy.destination()), from = BareName(copy.source());
  const std::string why = result == kCopySourceLocked
                              ? "another program kept " + from + " locked past the time limit"
                          : result > 0 ? from + " could not be read"
                                       : "it could not be written";
  return "korva: " + to + " was not made (" + why + "); the previous " + to + " stays";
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

void MakeSafetyCopies(Korva& k, bool held) {
  if (!k.NoBackup)
    k.SafetyCopies.push_back(StartCopyFileKeepStamp(k, ".\\USER.LOG", ".\\USER.SOL", held));
  if (FileExists(k, "INDEX.LOG")) {
    k.SafetyCopies.push_back(StartCopyFileKeepStamp(k, ".\\INDEX.LOG", ".\\INDEX.SOL", held));
  }
}

void KeepSafetyCopies(Korva& k) {
  // Copies of a file that another has replaced at its name are no copy of what is written now:
  // made again, from the files there are now.
  for (const std::unique_ptr<BackgroundCopy>& copy : k.SafetyCopies) {
    const std::optional<FileIdentity> now = k.platform.Files().IdentityOf(copy->source());
    if (copy->source_identity() && now && now != copy->source_identity()) {
      k.SafetyCopies.clear();
      MakeSafetyCopies(k);
      return;
    }
  }
  for (std::unique_ptr<BackgroundCopy>& copy : k.SafetyCopies)
    copy->Keep();
}

void WaitForSafetyCopies(Korva& k) {
  // A failed safety copy does not stop the run; without a screen it is said.
  for (std::unique_ptr<BackgroundCopy>& copy : k.SafetyCopies) {
    if (!k.Unattended) AwaitCopyShowingNotice(k, *copy);
    const int result = copy->Wait();
    if (k.Unattended && result != 0) k.platform.WriteErrorLine(SafetyCopyNotMade(*copy, result));
    k.EndedCopies.push_back(std::move(copy));
  }
  k.SafetyCopies.clear();
}

}  // namespace korva
