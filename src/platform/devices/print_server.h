// The print server (CUPS_SERVER, else the system's): a connection whose every wait is bound by
// a deadline and ends early when the ErrorSink's wait check says so.
#pragma once

#include <cups/cups.h>

#include <cstdint>
#include <string>

#include "platform/error_sink.h"

namespace korva {

class PrintServer {
 public:
  /// errors may be null: then only the deadline ends a wait.
  explicit PrintServer(ErrorSink* errors) : errors_(errors) {}
  ~PrintServer() { Disconnect(); }
  PrintServer(const PrintServer&) = delete;
  PrintServer& operator=(const PrintServer&) = delete;

  /// Connects within limit_ms; false (the library's reason in Problem) when the server cannot
  /// be reached.
  bool Connect(std::int64_t limit_ms);
  void Disconnect();
  http_t* http() const { return http_; }

  /// Gives the calls that follow limit_ms from now, until the next Arm.
  void Arm(std::int64_t limit_ms);
  /// How the last wait ended early: by the deadline, or by the wait check.
  bool TimedOut() const { return timed_out_; }
  bool Stopped() const { return stopped_; }

  /// The reason the server gave for the last failed call, in its own words.
  static std::string Problem();

 private:
  static int KeepWaiting(http_t* http, void* self);

  ErrorSink* errors_;
  http_t* http_ = nullptr;
  std::int64_t deadline_ms_ = 0;
  bool timed_out_ = false;
  bool stopped_ = false;
};

}  // namespace korva
