/*
 * Keeps one connection to the CUPS server whose waits can be cut short. Connect installs
 * KeepWaiting as the connection's timeout callback; Arm sets the deadline and clears the flags
 * through which that callback tells why it ended a wait. Call Arm before the requests it is to
 * bound, since the deadline starts at 0.
 */
#include "platform/devices/print_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/devices/cups_library.h"
#include "platform/devices/device_wait.h"

namespace korva {
namespace {

// How often a wait looks at its deadline and at the wait check.
constexpr double kSliceSeconds = 0.1;

}  // namespace

bool PrintServer::Connect(std::int64_t limit_ms) {
  Disconnect();
  // A server that asks for a password is refused: nothing may prompt on KORVA's terminal.
  Cups().cupsSetPasswordCB2(
      [](const char*, http_t*, const char*, const char*, void*) -> const char* { return nullptr; },
      nullptr);
  const int msec = static_cast<int>(std::min<std::int64_t>(limit_ms, INT_MAX));
  http_ = Cups().httpConnect2(Cups().cupsServer(), Cups().ippPort(), nullptr, AF_UNSPEC,
                              Cups().cupsEncryption(), 1, msec, nullptr);
  if (!http_) return false;
  // CUPS asks KeepWaiting after each 0.1 s without progress: 1 waits on, 0 fails the call.
  Cups().httpSetTimeout(http_, kSliceSeconds, KeepWaiting, this);
  return true;
}

void PrintServer::Disconnect() {
  if (http_) Cups().httpClose(http_);
  http_ = nullptr;
}

void PrintServer::Arm(std::int64_t limit_ms) {
  deadline_ms_ = DeviceClockMs() + limit_ms;
  timed_out_ = false;
  stopped_ = false;
}

std::string PrintServer::Problem() {
  const char* text = Cups().cupsLastErrorString();
  std::string problem = text && *text ? text : Cups().ippErrorString(Cups().cupsLastError());
  // Line breaks and other control characters become spaces, so the reason stays on one line.
  for (char& c : problem) {
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
  return problem.substr(0, 200);
}

int PrintServer::KeepWaiting(http_t*, void* self) {
  auto& server = *static_cast<PrintServer*>(self);
  // Asked before the deadline, so a stop counts as Stopped even when time has run out too.
  if (server.errors_ && server.errors_->StopWaiting()) {
    server.stopped_ = true;
    return 0;
  }
  if (DeviceClockMs() >= server.deadline_ms_) {
    server.timed_out_ = true;
    return 0;
  }
  return 1;
}

}  // namespace korva
