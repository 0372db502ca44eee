// The long options that read or write USER.LOG for other tools. Each stands alone with its own
// arguments: beside a DOS switch or another option it is a usage error.
//
//   korva --export csv|json [FILE]
//   korva --import FILE|- [--dry-run]  (- is standard input)
//   korva --check
#pragma once

#include <string>
#include <vector>

#include "exchange/export_log.h"

namespace korva {

struct ExchangeRequest {
  enum class Mode { kExport, kImport, kCheck };
  Mode mode = Mode::kCheck;
  ExchangeFormat format = ExchangeFormat::kCsv;
  std::string file;  // empty: standard output (export)
  bool dry_run = false;
  std::string usage_error;  // set when the command line is not one of the forms
};

// True when the command line names one of these options, anywhere.
bool IsExchangeCommandLine(const std::vector<std::string>& args);

ExchangeRequest ParseExchangeCommandLine(const std::vector<std::string>& args);

// The lines of the usage that show these options.
inline constexpr char kExchangeUsage[] =
    "       korva --export csv|json [FILE]\n"
    "       korva --import FILE|- [--dry-run]\n"
    "       korva --check\n";

}  // namespace korva
