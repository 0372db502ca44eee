#include "exchange/run_exchange.h"

#include <memory>

#include "data/korva.h"
#include "data/text.h"
#include "errors/run_time_errors.h"
#include "exchange/check_log.h"
#include "exchange/exchange_command_line.h"
#include "exchange/export_log.h"
#include "exchange/import_log.h"
#include "platform/files/host_input.h"
#include "platform/program_end.h"
#include "startup/command_line.h"

namespace korva {
namespace {

int Run(Korva& k, const ExchangeRequest& r, TextOutput& standard_output) {
  switch (r.mode) {
    case ExchangeRequest::Mode::kExport: {
      if (r.file.empty()) {
        ExportUserLog(k, r.format, standard_output);
        return 0;
      }
      // The export would take the log's place.
      const std::optional<FileIdentity> log = k.platform.Files().IdentityOf(kUserLogName);
      if (UpperCased(r.file) == kUserLogName || (log && HostFileIdentity(r.file) == log)) {
        throw ProgramEnd(2, "korva: " + r.file + " is USER.LOG itself; export to another file");
      }
      NewHostFile file(r.file, k.platform.Errors());
      ExportUserLog(k, r.format, file);
      return 0;
    }
    case ExchangeRequest::Mode::kImport:
      return ImportUserLog(k, r.file, r.dry_run, standard_output);
    case ExchangeRequest::Mode::kCheck:
      try {
        return CheckUserLog(k, standard_output);
      } catch (const ProgramEnd& end) {
        throw ProgramEnd(2, end.message());  // the log cannot be read
      }
  }
  return 2;
}

}  // namespace

RunResult RunExchange(Platform& platform, const std::vector<std::string>& args,
                      TextOutput& standard_output) {
  const ExchangeRequest request = ParseExchangeCommandLine(args);
  if (!request.usage_error.empty()) {
    // The usage lines, the first one beginning "usage: " where the others are indented.
    std::string usage = std::string("usage: ") + (kExchangeUsage + 7);
    usage.pop_back();
    return {2, "korva: " + request.usage_error + "\n" + usage};
  }
  Korva k(platform);
  k.CommandLine = CommandLineText(args);
  k.Unattended = true;  // no screen: errors go to standard error
  InstallRunTimeErrorHandler(k);
  try {
    return {Run(k, request, standard_output), ""};
  } catch (const ProgramEnd& end) {
    return {end.status(), end.message()};
  }
}

}  // namespace korva
