#include "data/activity_printer.h"

#include "platform/devices/device_wait.h"

namespace korva {

void PrintActivityLine(Korva& k, const std::string& text) {
  std::string problem;
  const std::optional<ActivityPrinting> mode = ActivityPrintingMode(problem);
  if (!mode) {
    k.platform.Errors().Report(kDeviceUnavailable, "LPT1: " + problem);
    return;
  }
  std::unique_ptr<DeviceChannel>& printer = k.ActivityPrinter;
  if (!printer) {
    printer = k.platform.OpenDevice("LPT1");
    if (!printer) return;
    printer->HandOverOnEnd();  // a signal that ends KORVA does not take the run's lines with it
  }
  const int errors_before = k.DeviceErrors;
  printer->Write(text + "\r\n");
  // The line is told now if the printer does not take it, not with a later one.
  if (k.DeviceErrors == errors_before) printer->WaitTaken();
  if (k.DeviceErrors != errors_before) {
    printer.reset();  // ended without more reports; the next line starts afresh
    return;
  }
  if (*mode == ActivityPrinting::kJobALine) FinishActivityPrinting(k);
}

void FinishActivityPrinting(Korva& k) {
  if (!k.ActivityPrinter) return;
  std::unique_ptr<DeviceChannel> printer = std::move(k.ActivityPrinter);
  printer->Close();
}

}  // namespace korva
