// The listing of the whole user log, to a printer, a serial port or KORVA.LOG.
#pragma once

#include <string>

#include "data/korva.h"

namespace korva {

inline constexpr char kListingFile[] = "KORVA.LOG";
inline constexpr char kListingBackup[] = "KORVALOG.SOL";

// The listing's text for one record, and its heading and closing line. Control codes in a
// field's text are listed as blanks.
std::string ListingHeading(const LocalTime& now);
std::string ListingBlock(RecordNumber n, const UserRecord& record);
// ListingBlock written at out, kListingBlockMax bytes at most; returns the end of what it wrote.
inline constexpr std::size_t kListingBlockMax = 256;
char* FormatListingBlock(RecordNumber n, const UserRecord& record, char* out);
std::string ListingTotal(RecordNumber count);

// Copies KORVA.LOG to KORVALOG.SOL, when KORVA.LOG exists.
void BackupListingFile(Korva& k);

// Prints the listing. Interactive (batch false): a menu chooses the destination, which is kept
// for the next listing; progress shows in a box and Esc stops it. Batch: to the destination
// given, progress on standard output. CurrentRecord follows the record printed.
void PrintUserLog(Korva& k, bool batch, std::string& destination, RecordNumber& RecordCount,
                  RecordNumber& CurrentRecord);

// The unattended listing of the command line: prints and ends the program, with status 0 only
// when the listing completed without a device error.
[[noreturn]] void BatchPrint(Korva& k, const std::string& destination);

}  // namespace korva
