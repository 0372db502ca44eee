#include "exchange/run_exchange.h"

#include <memory>

#include "data/activity_log.h"
#include "data/korva.h"
#include "data/text.h"
#include "errors/run_time_errors.h"
#include "exchange/check_log.h"
#include "exchange/exchange_command_line.h"
#include "exchange/export_log.h"
#include "exchange/import_log.h"
#include "platform/files/host_input.h"
#include "platform/files/trusted_link.h"
#include "platform/program_end.h"
#include "print/user_log_listing.h"
#include "startup/command_line.h"

namespace korva {
namespace {

// The files of the board and of KORVA in the board's directory.
constexpr const char* kBoardFiles[] = {kUserLogName, "INDEX.LOG",  kActivityLogName, "USER.SOL",
                                       "INDEX.SOL",  kListingFile, kListingBackup,   "DELVRAN.EXE"};

std::string BaseName(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The board's file that an export to path would take the place of, in any case of its name,
// under another name of the same file, or through a link; nullptr when none.
const char* BoardFileAt(Korva& k, const std::string& path) {
  DosFiles& files = k.platform.Files();
  const std::optional<FileIdentity> board = files.IdentityOf(".");
  for (const std::string& at : {path, FollowTrustedLink(path)}) {
    const std::optional<FileIdentity> file = HostFileIdentity(at);
    // A bare name is one in the board's directory, where the program runs.
    const bool in_board =
        at.find('/') == std::string::npos || (board && HostFileIdentity(DirectoryOf(at)) == board);
    for (const char* name : kBoardFiles) {
      if (in_board && UpperCased(BaseName(at)) == UpperCased(name)) return name;
      const std::optional<FileIdentity> own = files.IdentityOf(name);
      if (file && own && file == own) return name;
    }
  }
  return nullptr;
}

int Run(Korva& k, const ExchangeRequest& r, TextOutput& standard_output) {
  switch (r.mode) {
    case ExchangeRequest::Mode::kExport: {
      if (r.file.empty()) {
        ExportUserLog(k, r.format, standard_output);
        return 0;
      }
      if (const char* own = BoardFileAt(k, r.file)) {
        throw ProgramEnd(2, "korva: " + r.file + " is " +
                                (own == kUserLogName ? "" : "the board's ") + own +
                                " itself; export to another file");
      }
      std::unique_ptr<TextOutput> file = OpenHostOutput(r.file, k.platform.Errors());
      ExportUserLog(k, r.format, *file);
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
