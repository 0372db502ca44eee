#include "app/run_korva.h"

#include "app/browse_loop.h"
#include "app/new_log.h"
#include "data/activity_printer.h"
#include "data/korva.h"
#include "errors/lock_wait_notice.h"
#include "errors/run_time_errors.h"
#include "platform/program_end.h"
#include "print/user_log_listing.h"
#include "screen/colors.h"
#include "screen/status_line.h"
#include "startup/command_line.h"
#include "startup/startup_checks.h"

namespace korva {
namespace {

[[noreturn]] void StartUp(Korva& k) {
  k.ColorScheme.NormalForeground = 7;
  k.ColorScheme.HighlightForeground = 15;
  k.platform.DiscardTypedAheadKey();
  k.CurrentRecord = 1;
  InstallRunTimeErrorHandler(k);
  InstallLockWaitNotice(k);

  // A printing switch makes this an unattended listing, which ends the program.
  if (std::optional<std::string> destination = PrintingDestination(k.CommandLine)) {
    k.ColorScheme.Background = 0;
    BatchPrint(k, *destination);
  }
  if (!k.platform.HasScreen()) throw ProgramEnd(2, NoPrintingSwitchMessage(k.CommandLine));
  k.LptLogMode = HasSwitch(k.CommandLine, "/LPTLOG");

  ArmStatusLineTimer(k);
  k.ColorScheme.Background = k.platform.IsColorDisplay() ? 1 : 0;

  WriteOpeningLines(k);
  k.NoBackup = HasSwitch(k.CommandLine, "/NB");
  RemoveLeftoverSafetyCopies(k);
  // Only a name with nothing behind it is offered a new log; a directory or a pipe there is
  // refused when the log is opened.
  if (!k.platform.Files().IdentityOf(kUserLogName)) OfferNewLog(k);

  SetNormalColors(k);
  k.screen.Clear();
  k.log.Open();
  k.RecordCount = k.log.CountRecords();
  k.log.ReadRecord(k.CurrentRecord, k.UserRecord);
  CheckLogVersion(k);
  MakeSafetyCopies(k);  // only of a log that passed the check
  BrowseLoop(k);
}

}  // namespace

RunResult RunKorva(Platform& platform, const std::vector<std::string>& args) {
  Korva k(platform);
  k.CommandLine = CommandLineText(args);
  try {
    StartUp(k);
  } catch (const ProgramEnd& end) {
    if (k.ActivityPrinter) {
      // The run's activity lines still go to the printer.
      KeepDeviceErrorsForTheEnd(k);
      FinishActivityPrinting(k);
    }
    RunResult result{end.status(), end.message()};
    if (!k.DeviceErrorReports.empty()) {
      // The boxes showed the messages only; the reasons follow once the terminal is back.
      std::string lines;
      for (const std::string& line : k.DeviceErrorReports)
        lines += line + "\n";
      const int more = k.DeviceErrors - static_cast<int>(k.DeviceErrorReports.size());
      if (more > 0) lines += "korva: " + std::to_string(more) + " more device error(s)\n";
      result.message =
          result.message.empty() ? lines.substr(0, lines.size() - 1) : lines + result.message;
      if (result.status == 0) result.status = 1;
    }
    return result;
  }
}

}  // namespace korva
