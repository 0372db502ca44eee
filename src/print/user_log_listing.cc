#include "print/user_log_listing.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>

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
// Time limits in a row that a printer may take nothing before an unattended listing gives it up.
constexpr int kUnattendedStallLimits = 3;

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
  InputField(k, false, escaped, 2, kFieldFill, choice, true);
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

// The listing's own text.
char* Put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}
char* Put(char* out, std::int64_t n) {
  return std::to_chars(out, out + 20, n).ptr;
}

// A field's text as the listing shows it, in copy: its bytes, with the first carriage return
// as a blank when cr_to_blank, cut to keep characters, blanks stripped at both ends.
std::span<char> ListingText(const std::uint8_t* record, RecordField f, char* copy, int keep,
                            bool cr_to_blank) {
  const std::size_t width = static_cast<std::size_t>(f.width);
  std::memcpy(copy, record + f.offset, width);
  if (cr_to_blank) {
    if (void* cr = std::memchr(copy, '\r', width)) *static_cast<char*>(cr) = ' ';
  }
  std::size_t b = 0, e = std::min(width, static_cast<std::size_t>(keep));
  while (b < e && copy[b] == ' ')
    ++b;
  while (e > b && copy[e - 1] == ' ')
    --e;
  return {copy + b, e - b};
}

// A field's text in the listing, each control code (0 to 31 and 127) as a blank: what a caller
// typed must not drive the printer, or the terminal of whoever shows KORVA.LOG.
char* PutText(char* out, std::span<const char> text) {
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    *out++ = code < 32 || code == 127 ? ' ' : c;
  }
  return out;
}

// Reads the first byte of the open log: a log that cannot be read (a directory at its name, a
// failing disk) reports its error here, before the listing file is backed up or emptied.
void ProbeLog(Korva& k) {
  std::uint8_t first[1];
  k.log.file().ReadAt(0, first);
}

}  // namespace

std::string ListingHeading(const LocalTime& now) {
  std::string heading = "\r";
  heading += DateText(DateString(now));
  heading.append(16, ' ');
  heading += kVersionLine;
  heading.append(17, ' ');
  heading += TimeText(TimeString(now));
  heading += '\r';
  heading.append(34, ' ');
  heading += "User Log Listing\r\r\r";
  heading += kLineEnd;
  return heading;
}

char* FormatListingBlock(RecordNumber n, const UserRecord& record, char* out) {
  const std::uint8_t* bytes = record.bytes().data();
  char first[field::kFirstName.width], last[field::kLastName.width];
  char password[field::kPassword.width], place[field::kCallingFrom.width];
  const std::span<char> first_text = ListingText(bytes, field::kFirstName, first, 24, true);
  const std::span<char> last_text = ListingText(bytes, field::kLastName, last, 26, true);
  const std::span<char> password_text = ListingText(bytes, field::kPassword, password, 26, false);
  const std::span<char> place_text = ListingText(bytes, field::kCallingFrom, place, 25, false);
  // The password's carriage return turns into a blank after its blanks are stripped.
  const auto cr = std::find(password_text.begin(), password_text.end(), '\r');
  if (cr != password_text.end()) *cr = ' ';

  out = Put(out, "User #");
  *out++ = ' ';
  out = Put(out, n);
  out = Put(out, " \r\n User Name: ");
  out = PutText(out, first_text);
  *out++ = ' ';
  out = PutText(out, last_text);
  out = Put(out, "\r\n User Password: ");
  out = PutText(out, password_text);
  out = Put(out, "\r\n Calling From: ");
  out = PutText(out, place_text);
  out = Put(out, "\r\n User Security: ");
  out = Put(out, record.SecurityLevel());
  out = Put(out, "\r\n User Access: ");
  out = Put(out, record.AccessLevel());
  return Put(out, "\r\n\r\r\n");
}

std::string ListingBlock(RecordNumber n, const UserRecord& record) {
  char text[kListingBlockMax];
  return std::string(text, FormatListingBlock(n, record, text));
}

std::string ListingTotal(RecordNumber count) {
  return " Total Number Of Users in Log: " + NumericPrint(count) + "\r\r" + kLineEnd;
}

void BackupListingFile(Korva& k) {
  // The listing is written to a new file, so the old one becomes the backup as it is. A link
  // that someone else could have made, or another name at KORVA.LOG, is not a listing of ours:
  // whatever it leads to is never copied where others may read it.
  if (FileExists(k, kListingFile)) KeepPreviousFile(k, kListingFile, kListingBackup);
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
    // Esc also ends the waits still to come: a device given up is not waited for at its close.
    if (!stopped && !batch && k.platform.ReadKeyNoWait() == kKeyEsc) stopped = true;
    if (stopped) {
      aborted = true;
      break;
    }
    const bool reads = blocks.Reads(n);
    // A record the log no longer holds reads as zero bytes, as past its end.
    static const UserRecord kNoRecord;
    const UserRecord* record = blocks.Record(n);
    const UserRecord& user = record ? *record : kNoRecord;
    if (batch) {
      // The clock is looked at once a block.
      if ((reads && throttle.Due(k.platform.MonotonicMs())) || n == RecordCount) {
        k.platform.WriteConsole("\r Printing User #" + NumericPrint(n));
      }
    } else {
      shown.Show(n, n == 1 || n == RecordCount || reads, [&] {
        progress(" Printing User #" + NumericPrint(n) + "to " + destination + " ");
      });
    }
    char text[kListingBlockMax];
    channel->Write({text, static_cast<std::size_t>(FormatListingBlock(n, user, text) - text)});
    if (n == RecordCount) channel->Write(ListingTotal(RecordCount));
  }
  if (!aborted) CurrentRecord = RecordCount + 1;
  const std::string job = channel->JobName();
  const int errors_before_close = k.DeviceErrors;
  channel->Close(!aborted && !stopped);
  const bool queued = !job.empty() && !aborted && !stopped && k.DeviceErrors == errors_before_close;
  esc_check.reset();             // the activity line's printer shows its box, as everywhere
  aborted = aborted || stopped;  // Esc while the last block waited

  if (batch) {
    k.platform.WriteConsole(queued ? "\n\n Queued as print job " + job + ".\n" : "\n\n");
    return;
  }
  ShowMessageBox(k, " Print Log ", 1);
  s.PrintAt(11, 24,
            aborted ? "        Printing Aborted !!      " : "      Done Printing User Log       ");
  s.PrintAt(12, 24, "     Hit Any Key To Continue.      ");
  WriteLogLine(k, aborted ? std::string("Printing of User Log Aborted.")
                          : "Printed User Log containing " + std::to_string(RecordCount) +
                                " Users to " + destination + (queued ? " as job " + job : ""));
  SetNormalColors(k);
  WaitForKey(k);
}

void BatchPrint(Korva& k, const std::string& destination) {
  k.Unattended = true;
  // Nobody is there to wait for a printer that takes nothing.
  k.platform.Errors().SetStallLimit(kUnattendedStallLimits);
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
