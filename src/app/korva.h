// The state of one run of KORVA, handed by reference to every operation.
#pragma once

#include <memory>
#include <string>

#include "data/user_log.h"
#include "data/user_record.h"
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
  UserLog log;                   // USER.LOG, open for the run

  bool LptLogMode = false;                    // activity lines go to the printer
  std::unique_ptr<DeviceChannel> LogPrinter;  // LPT1 for them, opened on the first line

  std::string LastSearchChoice;  // remembered for the next search
  std::string LastSearchText;

  bool BrowseLegendShown = true;
  bool NoBackup = false;
  bool TitleShown = false;
  int EditorCallCount = 0;
};

}  // namespace korva
