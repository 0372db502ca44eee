#include "platform/devices/print_queue_channel.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/devices/cups_library.h"
#include "platform/devices/device_wait.h"
#include "platform/devices/job_watchdog.h"
#include "platform/devices/print_server.h"
#include "platform/text/printer_text.h"

namespace korva {
namespace {

constexpr char kRawFormat[] = "application/vnd.cups-raw";
constexpr char kTextFormat[] = "text/plain;charset=utf-8";
// What the scheduler calls a queue without a driver.
constexpr char kRawModel[] = "Local Raw Printer";
// The bytes handed to the server at a time, each with a full wait of its own.
constexpr std::size_t kPiece = 4096;
// How long a cancel is waited for; the watchdog finishes it on its own should it take longer.
constexpr std::int64_t kCancelWaitMs = 1000;

// What the queue says of itself.
struct QueueState {
  bool takes_text = false;  // its driver lays out text; else it passes the bytes on
  bool accepting = false;
  std::string message;  // what the queue's owner said, say why it rejects jobs
};

std::optional<QueueState> AskQueue(PrintServer& server, const cups_dest_t& dest) {
  const char* uri = Cups().cupsGetOption("printer-uri-supported", dest.num_options, dest.options);
  char assembled[1024];
  if (!uri) {
    Cups().httpAssembleURIf(HTTP_URI_CODING_ALL, assembled, sizeof assembled, "ipp", nullptr,
                            "localhost", Cups().ippPort(), "/printers/%s", dest.name);
    uri = assembled;
  }
  ipp_t* request = Cups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  Cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const kWanted[] = {"printer-make-and-model", "document-format-supported",
                                        "printer-is-accepting-jobs", "printer-state-message"};
  Cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4,
                       nullptr, kWanted);
  ipp_t* response = Cups().cupsDoRequest(server.http(), request, "/");
  if (!response || Cups().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    Cups().ippDelete(response);
    return std::nullopt;
  }
  QueueState state;
  ipp_attribute_t* model =
      Cups().ippFindAttribute(response, "printer-make-and-model", IPP_TAG_TEXT);
  const bool raw = model && std::strcmp(Cups().ippGetString(model, 0, nullptr), kRawModel) == 0;
  if (ipp_attribute_t* formats =
          Cups().ippFindAttribute(response, "document-format-supported", IPP_TAG_MIMETYPE)) {
    for (int i = 0; i < Cups().ippGetCount(formats); ++i) {
      if (std::string_view(Cups().ippGetString(formats, i, nullptr)).starts_with("text/plain")) {
        state.takes_text = !raw;
      }
    }
  }
  if (ipp_attribute_t* accepting =
          Cups().ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
    state.accepting = Cups().ippGetBoolean(accepting, 0) != 0;
  }
  if (ipp_attribute_t* message =
          Cups().ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT)) {
    for (const char* c = Cups().ippGetString(message, 0, nullptr);
         c && *c && state.message.size() < 160; ++c)
      state.message += static_cast<unsigned char>(*c) < 32 ? ' ' : *c;
  }
  Cups().ippDelete(response);
  return state;
}

// The DOS error a failure of the server stands for: a server or destination that is not there
// is a device that is unavailable; any other refusal a device fault.
int ErrorNumber(ipp_status_t status) {
  switch (status) {
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_NOT_FOUND:
      return kDeviceUnavailable;
    default:
      return kDeviceFault;
  }
}

class PrintQueueChannel : public DeviceChannel {
 public:
  PrintQueueChannel(std::string device, ErrorSink& errors)
      : device_(std::move(device)), errors_(errors), server_(&errors) {}
  ~PrintQueueChannel() override { Cancel(); }

  // Reaches the server, the destination and its kind. The job is made with the first bytes.
  bool Begin() {
    const std::int64_t limit = DeviceTimeLimitMs();
    if (!Connect()) return false;
    server_.Arm(limit);
    dest_ = Cups().cupsGetNamedDest(server_.http(), nullptr, nullptr);
    if (!dest_) return FailedCall(kDeviceUnavailable);
    if (!CheckAccepting()) return false;
    if (facts_.takes_text) text_.emplace();
    format_ = text_ ? kTextFormat : kRawFormat;
    title_ = "KORVA " + device_ + ":";
    if (!watchdog_.Start()) {
      Fail(kDeviceUnavailable, std::string("no watch over the job: ") + std::strerror(errno));
      return false;
    }
    open_ = true;
    return true;
  }

  void Write(std::string_view bytes) override {
    if (!open_) return;
    const std::string converted = text_ ? text_->Convert(bytes) : std::string();
    const std::string_view out = text_ ? std::string_view(converted) : bytes;
    if (held_) {
      held_bytes_ += out;
      watchdog_.Copy(out);
      return;
    }
    if (job_ <= 0 && !StartJob()) return;
    Send(out);
  }

  // Held bytes: the queue still takes jobs. Streamed ones: the server has them.
  void WaitTaken() override {
    if (!open_) return;
    if (held_) {
      if (CheckAccepting()) server_.Disconnect();
      return;
    }
    server_.Arm(DeviceTimeLimitMs());
    if (job_ > 0 && Cups().httpFlushWrite(server_.http()) < 0) FailedCall(kDeviceFault);
  }

  void Close() override {
    if (!open_) return;
    const std::string tail = text_ ? text_->Finish() : std::string();
    if (held_) {
      held_bytes_ += tail;
      watchdog_.Copy(tail);
      if (!Connect()) return;
    }
    if (job_ <= 0 && !StartJob()) return;
    Send(held_ ? std::string_view(held_bytes_) : std::string_view(tail));
    if (!open_) return;
    server_.Arm(DeviceTimeLimitMs());
    const ipp_status_t status = Cups().cupsFinishDocument(server_.http(), dest_->name);
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
      FailedCall(ErrorNumber(status));
      return;
    }
    open_ = false;
    server_.Disconnect();
    watchdog_.Release();
  }

  void Cancel() override {
    open_ = false;
    server_.Disconnect();  // the document is cut off first, then the job goes
    watchdog_.Cancel(kCancelWaitMs);
    if (dest_) Cups().cupsFreeDests(1, dest_);
    dest_ = nullptr;
  }

  // The bytes are held and the job made only when the device is closed: a job's document
  // cannot wait for hours between two lines (the server ends a request that idles). Should
  // KORVA end first, the watchdog queues what was written.
  void HandOverOnEnd() override {
    if (!open_ || job_ > 0) return;
    held_ = true;
    server_.Disconnect();
    watchdog_.Watch(0, dest_->name, format_, title_);
    watchdog_.KeepCopies();
  }

  std::string JobName() const override {
    if (job_ <= 0 || !dest_) return {};
    return std::string(dest_->name) + "-" + std::to_string(job_);
  }

 private:
  bool Connect() {
    const std::int64_t limit = DeviceTimeLimitMs();
    server_.Arm(limit);
    if (server_.Connect(limit)) return true;
    std::string server = Cups().cupsServer();
    if (server.empty() || server[0] != '/') server += ":" + std::to_string(Cups().ippPort());
    Fail(kDeviceUnavailable,
         "the print server " + server + " does not answer (" + PrintServer::Problem() + ")");
    return false;
  }

  // Creates the job, under the watchdog, and begins its document.
  bool StartJob() {
    const std::int64_t limit = DeviceTimeLimitMs();
    server_.Arm(limit);
    job_ = Cups().cupsCreateJob(server_.http(), dest_->name, title_.c_str(), dest_->num_options,
                                dest_->options);
    if (job_ <= 0) return FailedCall(ErrorNumber(Cups().cupsLastError()));
    watchdog_.Watch(job_, dest_->name, format_, title_);
    server_.Arm(limit);
    if (Cups().cupsStartDocument(server_.http(), dest_->name, job_, "USER.LOG", format_, 1) !=
        HTTP_STATUS_CONTINUE) {
      return FailedCall(kDeviceFault);
    }
    return true;
  }

  // Asks the queue what it is; one that does not take jobs fails now, with the reason its
  // owner gave. False after a reported failure.
  bool CheckAccepting() {
    if (!server_.http() && !Connect()) return false;
    server_.Arm(DeviceTimeLimitMs());
    const std::optional<QueueState> state = AskQueue(server_, *dest_);
    if (!state) return FailedCall(kDeviceUnavailable);
    facts_ = *state;
    if (state->accepting) return true;
    Fail(kDeviceFault, "Destination \"" + std::string(dest_->name) + "\" is not accepting jobs" +
                           (state->message.empty() ? "" : ": " + state->message));
    return false;
  }

  void Send(std::string_view bytes) {
    while (open_ && !bytes.empty()) {
      const std::string_view piece = bytes.substr(0, kPiece);
      bytes.remove_prefix(piece.size());
      server_.Arm(DeviceTimeLimitMs());
      if (Cups().cupsWriteRequestData(server_.http(), piece.data(), piece.size()) !=
          HTTP_STATUS_CONTINUE) {
        FailedCall(kDeviceFault);
      }
    }
  }

  // A call that failed: given up by the operator, timed out, or refused by the server. The job
  // is cancelled before the error shows.
  bool FailedCall(int number) {
    if (server_.Stopped()) {
      Cancel();
      return false;
    }
    if (server_.TimedOut()) {
      Fail(kDeviceTimeout,
           "the print server took nothing for " + TimeLimitText() + " (device timeout)");
      return false;
    }
    Fail(number, PrintServer::Problem());
    return false;
  }

  void Fail(int number, const std::string& reason) {
    std::string where = device_;
    if (dest_) where += " (" + std::string(dest_->name) + ")";
    Cancel();
    errors_.Report(number, where + ": " + reason);
  }

  std::string device_;
  ErrorSink& errors_;
  PrintServer server_;
  JobWatchdog watchdog_;
  cups_dest_t* dest_ = nullptr;
  std::optional<PrinterText> text_;
  const char* format_ = kRawFormat;
  std::string title_;
  int job_ = 0;
  bool open_ = false;
  bool held_ = false;
  std::string held_bytes_;
  QueueState facts_;
};

}  // namespace

std::unique_ptr<DeviceChannel> OpenPrintQueue(const std::string& device, ErrorSink& errors) {
  if (!LoadCups()) {
    errors.Report(kDeviceUnavailable, device + ": " + CupsLoadProblem());
    return nullptr;
  }
  auto channel = std::make_unique<PrintQueueChannel>(device, errors);
  if (!channel->Begin()) return nullptr;
  return channel;
}

}  // namespace korva
