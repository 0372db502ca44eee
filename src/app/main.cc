// korva: the sysop's editor of the board's USER.LOG.
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/run_korva.h"
#include "platform/terminal_platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::signal(SIGPIPE, SIG_IGN);  // a printer command that ends early is a write error
  korva::RunResult result;
  try {
    korva::TerminalPlatform platform;
    result = korva::RunKorva(platform, args);
  } catch (const std::exception& e) {
    result = {1, std::string("korva: ") + e.what()};
  }
  if (!result.message.empty()) std::cerr << result.message << '\n';
  return result.status;
}
