/*
 * Recognises the long options and turns them into an ExchangeRequest. IsExchangeCommandLine looks
 * for an option at any position, while ParseExchangeCommandLine wants the mode first and explains
 * anything else in usage_error. DOS switches are ruled out before the mode is looked at, then each
 * mode checks its own arguments.
 */
#include "exchange/exchange_command_line.h"

#include <algorithm>

#include "data/text.h"

namespace korva {
namespace {

constexpr const char* kOptions[] = {"--export", "--import", "--check", "--dry-run"};

bool IsDosSwitch(const std::string& arg) {
  constexpr const char* kSwitches[] = {"/LPT1", "/LPT2", "/LPT3",   "/PRN", "/COM1",
                                       "/COM2", "/FILE", "/LPTLOG", "/NB",  "/?"};
  // Switches match in any letter case, unlike the long options, which are compared exactly.
  const std::string upper = UpperCased(arg);
  return std::any_of(std::begin(kSwitches), std::end(kSwitches),
                     [&upper](const char* s) { return upper == s; });
}

}  // namespace

bool IsExchangeCommandLine(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
    return std::any_of(std::begin(kOptions), std::end(kOptions),
                       [&arg](const char* option) { return arg == option; });
  });
}

ExchangeRequest ParseExchangeCommandLine(const std::vector<std::string>& args) {
  ExchangeRequest r;
  // Returns the request as filled so far, so mode or file may already be set; usage_error has to
  // be looked at first.
  auto fail = [&r](std::string text) {
    r.usage_error = std::move(text);
    return r;
  };
  for (const std::string& arg : args) {
    if (IsDosSwitch(arg)) {
      return fail("the DOS switch " + arg +
                  " cannot go with --export, --import or --check, which stand alone (a file of "
                  "that name is written ./" +
                  arg.substr(1) + ")");
    }
  }
  // The conditional makes a temporary string whose life the reference extends. With no arguments
  // it is empty and reaches the last refusal.
  const std::string& mode = args.empty() ? std::string() : args[0];
  std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  auto is_option = [](const std::string& arg) { return arg.rfind("--", 0) == 0; };
  if (mode == "--export") {
    r.mode = ExchangeRequest::Mode::kExport;
    if (rest.empty()) return fail("--export needs a format: csv or json");
    const std::string format = UpperCased(rest[0]);
    if (format == "CSV") {
      r.format = ExchangeFormat::kCsv;
    } else if (format == "JSON") {
      r.format = ExchangeFormat::kJson;
    } else {
      return fail("unknown export format \"" + rest[0] + "\": csv or json");
    }
    if (rest.size() > 2 || (rest.size() == 2 && is_option(rest[1]))) {
      return fail("--export takes a format and at most one file");
    }
    // A "-" leaves file empty, which means standard output.
    if (rest.size() == 2 && rest[1] != "-") r.file = rest[1];
    return r;
  }
  if (mode == "--import") {
    r.mode = ExchangeRequest::Mode::kImport;
    for (const std::string& arg : rest) {
      // The file and --dry-run may come in either order. A repeated --dry-run, a second file or an
      // empty argument falls through to the refusal.
      if (arg == "--dry-run" && !r.dry_run) {
        r.dry_run = true;
      } else if (!is_option(arg) && r.file.empty() && !arg.empty()) {
        r.file = arg;
      } else {
        return fail("--import takes one file and --dry-run");
      }
    }
    if (r.file.empty()) return fail("--import needs the file to import");
    return r;
  }
  if (mode == "--check") {
    r.mode = ExchangeRequest::Mode::kCheck;
    if (!rest.empty()) return fail("--check takes nothing more");
    return r;
  }
  if (mode == "--dry-run") return fail("--dry-run goes after --import FILE");
  return fail("--export, --import and --check come first on the command line, alone");
}

}  // namespace korva
