// korva: the sysop's editor of the board's USER.LOG.
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/run_korva.h"
#include "exchange/exchange_command_line.h"
#include "exchange/run_exchange.h"
#include "platform/devices/command_groups.h"
#include "platform/files/standard_descriptors.h"
#include "platform/files/text_output.h"
#include "platform/terminal/terminal_platform.h"
#include "startup/command_line.h"

namespace {

constexpr char kUsage[] =
    "usage: korva [/NB] [/LPTLOG]\n"
    "       korva /FILE | /LPT1 | /LPT2 | /LPT3 | /PRN | /COM1 | /COM2\n"
    "       korva --export csv|json [FILE] | --import FILE|- [--dry-run] | --check\n"
    "\n"
    "Run in the board's directory, where USER.LOG is. Without a printing switch\n"
    "KORVA opens its full screen (a terminal of at least 80x24 is needed); with one\n"
    "it prints the listing of USER.LOG unattended (/FILE: to KORVA.LOG) and ends.\n"
    "  /NB      no safety copy USER.SOL\n"
    "  /LPTLOG  activity lines to the printer instead of Node.Log\n"
    "  --export USER.LOG as CSV or JSON Lines (to standard output without FILE)\n"
    "  --import changes from such a file, written as the editor writes them\n"
    "  --check  faults in USER.LOG (exit status 0 none, 1 some, 2 unreadable)\n"
    "Devices are set by KORVA_LPT1 ... KORVA_COM2 (a path, or |command).\n"
    "\n";

}  // namespace

int main(int argc, char** argv) {
  if (!korva::OpenClosedStandardDescriptors()) return 1;  // before anything opens a file
  std::vector<std::string> args(argv + 1, argv + argc);
  // Only a command line of nothing else asks for these; in any other the switches decide.
  if (args.size() == 1) {
    const std::string& arg = args[0];
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      std::cout << kUsage << korva::BrowseKeysHelp() << "See korva(1).\n";
      return 0;
    }
    if (arg == "--version") {
      std::cout << "KORVA(tm) Version 1.81\n";
      return 0;
    }
  }
  std::signal(SIGPIPE, SIG_IGN);  // a printer command that ends early is a write error
  korva::EndCommandsOnEndingSignals();
  korva::RunResult result;
  try {
    korva::TerminalPlatform platform;
    if (korva::IsExchangeCommandLine(args)) {
      // Ends as a filter does when its reader stops early: an import writes to standard output
      // only once every change is made, so nothing is left half done.
      korva::StandardOutput out(platform.Errors(), true);
      result = korva::RunExchange(platform, args, out);
    } else {
      result = korva::RunKorva(platform, args);
    }
  } catch (const korva::ReaderGone&) {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    return 128 + SIGPIPE;
  } catch (const std::exception& e) {
    result = {1, std::string("korva: ") + e.what()};
  }
  if (!result.message.empty()) std::cerr << result.message << '\n';
  return result.status;
}
