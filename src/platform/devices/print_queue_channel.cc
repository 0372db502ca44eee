#include "platform/devices/print_queue_channel.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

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

// True when the destination's driver lays out text; false for a queue that passes the bytes on.
std::optional<bool> TakesText(PrintServer& server, const cups_dest_t& dest) {
  const char* uri = cupsGetOption("printer-uri-supported", dest.num_options, dest.options);
  char assembled[1024];
  if (!uri) {
    httpAssembleURIf(HTTP_URI_CODING_ALL, assembled, sizeof assembled, "ipp", nullptr, "localhost",
                     ippPort(), "/printers/%s", dest.name);
    uri = assembled;
  }
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const kWanted[] = {"printer-make-and-model", "document-format-supported"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                kWanted);
  ipp_t* response = cupsDoRequest(server.http(), request, "/");
  if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    ippDelete(response);
    return std::nullopt;
  }
  bool text = false;
  ipp_attribute_t* model = ippFindAttribute(response, "printer-make-and-model", IPP_TAG_TEXT);
  const bool raw = model && std::strcmp(ippGetString(model, 0, nullptr), kRawModel) == 0;
  if (ipp_attribute_t* formats =
          ippFindAttribute(response, "document-format-supported", IPP_TAG_MIMETYPE)) {
    for (int i = 0; i < ippGetCount(formats); ++i) {
      if (std::string_view(ippGetString(formats, i, nullptr)).starts_with("text/plain")) {
        text = true;
      }
    }
  }
  ippDelete(response);
  return text && !raw;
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

  // Reaches the server, the destination and its kind, and creates the job.
  bool Begin() {
    const std::int64_t limit = DeviceTimeLimitMs();
    server_.Arm(limit);
    if (!server_.Connect(limit)) {
      std::string server = cupsServer();
      if (server.empty() || server[0] != '/') server += ":" + std::to_string(ippPort());
      Fail(kDeviceUnavailable,
           "the print server " + server + " does not answer (" + PrintServer::Problem() + ")");
      return false;
    }
    server_.Arm(limit);
    dest_ = cupsGetNamedDest(server_.http(), nullptr, nullptr);
    if (!dest_) return FailedCall(kDeviceUnavailable);
    server_.Arm(limit);
    const std::optional<bool> text = TakesText(server_, *dest_);
    if (!text) return FailedCall(kDeviceUnavailable);
    if (*text) text_.emplace();
    if (!watchdog_.Start()) {
      Fail(kDeviceUnavailable, std::string("no watch over the job: ") + std::strerror(errno));
      return false;
    }
    title_ = "KORVA " + device_ + ":";
    server_.Arm(limit);
    job_ = cupsCreateJob(server_.http(), dest_->name, title_.c_str(), dest_->num_options,
                         dest_->options);
    if (job_ <= 0) return FailedCall(ErrorNumber(cupsLastError()));
    const char* format = text_ ? kTextFormat : kRawFormat;
    watchdog_.Watch(job_, dest_->name, format, title_);
    server_.Arm(limit);
    if (cupsStartDocument(server_.http(), dest_->name, job_, "USER.LOG", format, 1) !=
        HTTP_STATUS_CONTINUE) {
      return FailedCall(kDeviceFault);
    }
    open_ = true;
    return true;
  }

  void Write(std::string_view bytes) override {
    if (!open_) return;
    if (text_) {
      Send(text_->Convert(bytes));
    } else {
      Send(bytes);
    }
  }

  void WaitTaken() override {
    if (!open_) return;
    server_.Arm(DeviceTimeLimitMs());
    if (httpFlushWrite(server_.http()) < 0) FailedCall(kDeviceFault);
  }

  void Close() override {
    if (!open_) return;
    if (text_) Send(text_->Finish());
    if (!open_) return;
    server_.Arm(DeviceTimeLimitMs());
    const ipp_status_t status = cupsFinishDocument(server_.http(), dest_->name);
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
    if (dest_) cupsFreeDests(1, dest_);
    dest_ = nullptr;
  }

  void HandOverOnEnd() override { watchdog_.KeepCopies(); }

  std::string JobName() const override {
    if (job_ <= 0 || !dest_) return {};
    return std::string(dest_->name) + "-" + std::to_string(job_);
  }

 private:
  void Send(std::string_view bytes) {
    if (watchdog_.KeepsCopies()) watchdog_.Copy(bytes);
    while (open_ && !bytes.empty()) {
      const std::string_view piece = bytes.substr(0, kPiece);
      bytes.remove_prefix(piece.size());
      server_.Arm(DeviceTimeLimitMs());
      if (cupsWriteRequestData(server_.http(), piece.data(), piece.size()) !=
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
  std::string title_;
  int job_ = 0;
  bool open_ = false;
};

}  // namespace

std::unique_ptr<DeviceChannel> OpenPrintQueue(const std::string& device, ErrorSink& errors) {
  auto channel = std::make_unique<PrintQueueChannel>(device, errors);
  if (!channel->Begin()) return nullptr;
  return channel;
}

}  // namespace korva
