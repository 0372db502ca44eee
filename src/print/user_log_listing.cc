#include "print/user_log_listing.h"

#include "data/activity_log.h"
#include "data/file_operations.h"
#include "data/record_blocks.h"
#include "data/text.h"
#include "platform/present_throttle.h"
#include "platform/program_end.h"
#include "print/print_channel.h"
#include "records/scan_progress.h"
#include "records/show_record.h"
#include "screen/colors.h"
#include "screen/date_time_text.h"
#include "screen/input_field.h"
#include "screen/legends.h"
#include "screen/message_box.h"
#include "screen/number_forms.h"
#include "screen/status_line.h"

namespace korva {
namespace {

constexpr char kLineEnd[] = "\r\n";

// Reads the choice of destination; false when nothing is to be printed.
bool ChooseDestination(Korva& k, std::string& destination, RecordNumber& RecordCount,
                       RecordNumber& CurrentRecord) {
  ScreenBuffer& s = k.screen;
  ShowMessageBox(k, " Print Log To", 3);
  const std::pair<int, const char*> menu[] = {
      {36, "Choice: "}, {35, "(D)evice "}, {35, "(L)og File (KORVA.LOG)"}, {35, "(Q)uit "}};
  for (int i = 0; i < 4; ++i) {
    s.PrintAt(11 + i, menu[i].first, menu[i].second);
  }
  s.Locate(11, 44);
  bool escaped = false;
  std::string choice = "Q";
  InputField(k, false, escaped, 2, kFieldFill, choice);
  choice = UpperCased(choice);
  if (choice == "D" || choice.empty()) {
    ShowMessageBox(k, "", 0);
    s.PrintAt(11, 27, " Enter Device/FileName:     ");
    s.Locate(11, 51);
    std::string name = "LPT1:";
    escaped = false;
    InputField(k, false, escaped, 6, kFieldFill, name);
    if (escaped) {
      ShowRecord(k, CurrentRecord, RecordCount);
      return false;
    }
    destination = name.empty() ? "LPT1:" : name;
    return true;
  }
  if (choice == "L") {
    destination = kListingFile;
    BackupListingFile(k);
    ShowRecord(k, CurrentRecord, RecordCount);
    ShowMessageBox(k, " Print Log ", 0);
    SetColors(k, 0, 7);
    s.PrintAt(11, 25, "Printing User Log to KORVA.LOG");
    return true;
  }
  // Q, and any other answer without a destination from an earlier listing, prints nothing;
  // another answer prints again to that destination.
  if (choice == "Q" || destination.empty()) {
    ShowRecord(k, CurrentRecord, RecordCount);
    return false;
  }
  return true;
}

// While it lives, Esc ends a wait for a destination that does not answer, and with it the
// listing (interactive listings only: an unattended one has no keys).
class EscEndsDeviceWaits {
 public:
  EscEndsDeviceWaits(Korva& k, bool batch, bool& stopped) : errors_(k.platform.Errors()) {
    if (batch) return;
    previous_ = errors_.SetWaitCheck([&k, &stopped] {
      while (!stopped && k.platform.WaitForKeyPress(0))
        stopped = k.platform.ReadKeyNoWait() == kKeyEsc;  // other keys are ignored, as below
      return stopped;
    });
    installed_ = true;
  }
  ~EscEndsDeviceWaits() {
    if (installed_) errors_.SetWaitCheck(std::move(previous_));
  }
  EscEndsDeviceWaits(const EscEndsDeviceWaits&) = delete;
  EscEndsDeviceWaits& operator=(const EscEndsDeviceWaits&) = delete;

 private:
  ErrorSink& errors_;
  ErrorSink::WaitCheck previous_;
  bool installed_ = false;
};

// Reads the first byte of the open log: a log that cannot be read (a directory at its name, a
// failing disk) reports its error here, before the listing file is backed up or emptied.
void ProbeLog(Korva& k) {
  std::uint8_t first[1];
  k.log.file().ReadAt(0, first);
}

}  // namespace

std::string ListingHeading(const LocalTime& now) {
  return "\r" + DateText(DateString(now)) + std::string(16, ' ') + kVersionLine +
         std::string(17, ' ') + TimeText(TimeString(now)) + "\r" + std::string(34, ' ') +
         "User Log Listing\r\r\r" + kLineEnd;
}

std::string ListingBlock(RecordNumber n, const UserRecord& record) {
  std::string first = record.FirstName();
  std::string last = record.LastName();
  std::string password = Trimmed(record.Password());
  const std::string first_text = Trimmed(CrToBlank(first).substr(0, 24));
  return "User #" + NumericPrint(n) + kLineEnd +                                    //
         " User Name: " + first_text + " " + Trimmed(CrToBlank(last)) + kLineEnd +  //
         " User Password: " + CrToBlank(password) + kLineEnd +                      //
         " Calling From: " + Trimmed(record.CallingFrom()) + kLineEnd +             //
         " User Security: " + std::to_string(record.SecurityLevel()) + kLineEnd +   //
         " User Access: " + std::to_string(record.AccessLevel()) + kLineEnd +       //
         "\r" + kLineEnd;
}

std::string ListingTotal(RecordNumber count) {
  return " Total Number Of Users in Log: " + NumericPrint(count) + "\r\r" + kLineEnd;
}

void BackupListingFile(Korva& k) {
  // A link or another name at KORVA.LOG is not a listing of ours: whatever it leads to is never
  // copied where others may read it.
  if (FileExists(k, kListingFile)) {
    CopyFileKeepStamp(k, kListingFile, kListingBackup, CopySource::kOwnNameOnly);
  }
}

void PrintUserLog(Korva& k, bool batch, std::string& destination, RecordNumber& RecordCount,
                  RecordNumber& CurrentRecord) {
  ScreenBuffer& s = k.screen;
  k.log.FollowReplacement();
  ProbeLog(k);
  RecordCount = k.log.CountRecords();
  CurrentRecord = 1;
  if (batch && destination == kListingFile) BackupListingFile(k);
  if (!batch && !ChooseDestination(k, destination, RecordCount, CurrentRecord)) return;

  k.BadNameMark = false;
  bool stopped = false;  // Esc while the destination kept the listing waiting
  auto esc_check = std::make_unique<EscEndsDeviceWaits>(k, batch, stopped);
  std::unique_ptr<PrintChannel> channel = PrintChannel::Open(k, destination);
  if (k.BadNameMark || !channel) return;
  channel->Write(ListingHeading(k.platform.Now()));
  auto progress = [&](const std::string& text) { s.PrintAt(11, 24, text); };
  if (!batch) progress("  Printing User #" + NumericPrint(1) + "to " + destination + "  ");

  PresentThrottle throttle;
  RecordBlocks blocks(k.log, RecordCount);
  ScanProgress shown(k.platform);
  bool aborted = false;
  for (RecordNumber n = 1; n <= RecordCount; ++n) {
    CurrentRecord = n;  // after Esc: the record that was about to be printed
    if (stopped || (!batch && k.platform.ReadKeyNoWait() == kKeyEsc)) {
      aborted = true;
      break;
    }
    const bool reads = blocks.Reads(n);
    // A record the log no longer holds reads as zero bytes, as past its end.
    static const UserRecord kNoRecord;
    const UserRecord* record = blocks.Record(n);
    const UserRecord& user = record ? *record : kNoRecord;
    if (batch) {
      if (throttle.Due(k.platform.MonotonicMs()) || n == RecordCount) {
        k.platform.WriteConsole("\r Printing User #" + NumericPrint(n));
      }
    } else {
      shown.Show(n, n == 1 || n == RecordCount || reads, [&] {
        progress(" Printing User #" + NumericPrint(n) + "to " + destination + " ");
      });
    }
    std::string text = ListingBlock(n, user);
    if (n == RecordCount) text += ListingTotal(RecordCount);
    channel->Write(text);
  }
  if (!aborted) CurrentRecord = RecordCount + 1;
  channel->Close(!aborted && !stopped);
  esc_check.reset();             // the activity line's printer shows its box, as everywhere
  aborted = aborted || stopped;  // Esc while the last block waited

  if (batch) {
    k.platform.WriteConsole("\n\n");
    return;
  }
  ShowMessageBox(k, " Print Log ", 1);
  s.PrintAt(11, 24,
            aborted ? "        Printing Aborted !!      " : "      Done Printing User Log       ");
  s.PrintAt(12, 24, "     Hit Any Key To Continue.      ");
  WriteLogLine(k, aborted ? std::string("Printing of User Log Aborted.")
                          : "Printed User Log containing " + std::to_string(RecordCount) +
                                " Users to " + destination);
  SetNormalColors(k);
  WaitForKey(k);
}

void BatchPrint(Korva& k, const std::string& destination) {
  k.Unattended = true;
  k.platform.WriteConsole("\n KORVA(tm) Version 1.81\n" + std::string(kNoticeLines[0]) + "\n" +
                          kNoticeLines[1] + "\n\n");
  k.platform.WriteConsole(" Printing USER.LOG to " + destination + "\n");
  k.log.OpenForReading();
  std::string to = destination;
  PrintUserLog(k, true, to, k.RecordCount, k.CurrentRecord);
  if (k.DeviceErrors == 0) k.platform.WriteConsole("\n\n Done.\n");
  if (k.DeviceErrors > 0) {
    throw ProgramEnd(1, "korva: the listing met " + std::to_string(k.DeviceErrors) +
                            " device error(s); it is not complete");
  }
  throw ProgramEnd(0);
}

}  // namespace korva
