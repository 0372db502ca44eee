#include "app/run_korva.h"

#include "app/browse_loop.h"
#include "app/korva.h"
#include "errors/run_time_errors.h"
#include "platform/program_end.h"
#include "screen/colors.h"
#include "screen/status_line.h"

namespace korva {
namespace {

[[noreturn]] void StartUp(Korva& k) {
  k.ColorScheme.NormalForeground = 7;
  k.ColorScheme.HighlightForeground = 15;
  k.platform.DiscardTypedAheadKey();
  k.CurrentRecord = 1;
  InstallRunTimeErrorHandler(k);
  ArmStatusLineTimer(k);
  k.ColorScheme.Background = k.platform.IsColorDisplay() ? 1 : 0;
  SetNormalColors(k);
  k.screen.Clear();
  k.log.Open();
  k.RecordCount = k.log.CountRecords();
  k.log.ReadRecord(k.CurrentRecord, k.UserRecord);
  BrowseLoop(k);
}

}  // namespace

RunResult RunKorva(Platform& platform, const std::vector<std::string>& args) {
  Korva k(platform);
  for (const std::string& arg : args) {
    if (!k.CommandLine.empty()) k.CommandLine += ' ';
    k.CommandLine += arg;
  }
  try {
    StartUp(k);
  } catch (const ProgramEnd& end) {
    return RunResult{end.status(), end.message()};
  }
}

}  // namespace korva
