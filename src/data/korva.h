// The state of one run of KORVA, handed by reference to every operation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/user_log.h"
#include "data/user_record.h"
#include "platform/files/background_copy.h"
#include "platform/platform.h"

namespace korva {

struct ColorScheme {
  int NormalForeground = 7;
  int HighlightForeground = 15;
  int Background = 1;
};

struct Korva {
  explicit Korva(Platform& p) : platform(p), screen(p.Screen()), log(p.Files()) {}

  Platform& platform;
  ScreenBuffer& screen;

  korva::ColorScheme ColorScheme;
  RecordNumber CurrentRecord = 1;
  RecordNumber RecordCount = 0;
  korva::UserRecord UserRecord;  // the one record buffer
  korva::UserRecord ShownUser;   // the record the screen shows, as it was read
  UserLog log;                   // USER.LOG, open for the run

  std::string CommandLine;   // the arguments joined by blanks
  bool Unattended = false;   // a listing from the command line: no screen, no keys
  bool BadNameMark = false;  // set by the error handler on error 52
  int DeviceErrors = 0;      // device errors shown (or reported) in this run

  bool LptLogMode = false;                         // activity lines go to the printer
  std::unique_ptr<DeviceChannel> ActivityPrinter;  // their printer while the run's job is open
  std::vector<std::string> DeviceErrorReports;     // what failed, said on stderr at the end

  std::string PrintDestination;  // the listing's, kept for the next listing of the run
  std::string LastSearchChoice;  // remembered for the next search
  std::string LastSearchText;

  // The safety copies of the start, made while the run goes on; nothing writes to USER.LOG
  // or runs another program before they are complete.
  std::vector<std::unique_ptr<BackgroundCopy>> SafetyCopies;
  // Those complete, which may still be freeing the copies they replaced; they end with the run.
  std::vector<std::unique_ptr<BackgroundCopy>> EndedCopies;

  bool BrowseLegendShown = true;
  bool NoBackup = false;
  bool TitleShown = false;
  int EditorCallCount = 0;
};

}  // namespace korva
