#include "tools/demo_users.h"

#include <cstdio>
#include <random>
#include <vector>

namespace korva {
namespace {

const char* const kFirstNames[] = {"JOHN",  "MARY",  "ROBERT", "LINDA", "JAMES", "SUSAN",
                                   "DAVID", "KAREN", "PAUL",   "NANCY", "MARK",  "BETTY",
                                   "STEVE", "HELEN", "GARY",   "DONNA", "KEVIN", "CAROL"};
const char* const kLastNames[] = {"SMITH",  "JOHNSON", "WILLIAMS", "BROWN", "JONES",
                                  "MILLER", "DAVIS",   "WILSON",   "MOORE", "TAYLOR",
                                  "CLARK",  "LEWIS",   "WALKER",   "HALL",  "YOUNG",
                                  "KING",   "WRIGHT",  "HILL",     "GREEN", "BAKER"};
const char* const kPlaces[] = {"Springfield, IL", "Dayton, OH", "Tulsa, OK",   "Fresno, CA",
                               "Boise, ID",       "Akron, OH",  "Lubbock, TX", "Duluth, MN",
                               "Macon, GA",       "Erie, PA",   "Provo, UT",   "Salem, OR"};
const char* const kComments[] = {"",
                                 "",
                                 "",
                                 "Pays by check",
                                 "Runs a BBS too",
                                 "Co-op member",
                                 "Asked for more time",
                                 "Old friend",
                                 "Ham radio"};

template <typename T, std::size_t N>
const T& Pick(std::mt19937& rng, const T (&items)[N]) {
  return items[rng() % N];
}

std::string Name(const char* text) {
  return std::string(text) + "\r";
}

std::string Date(int month, int day, int year) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
  return text;
}

std::string Time(int hour, int minute, int second) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
  return text;
}

}  // namespace

UserRecord DemoUser(std::int64_t n, std::uint32_t seed) {
  std::mt19937 rng(seed * 2654435761u + static_cast<std::uint32_t>(n));
  UserRecord r;
  std::string first = n == 1 ? "SYSOP" : Pick(rng, kFirstNames);
  std::string last = n == 1 ? "OPERATOR" : Pick(rng, kLastNames);
  r.SetLogVersion(n == 1 ? 2 : 0);
  r.SetDeletionFlag(rng() % 20 == 0 ? -1 : 0);
  char stem[16];
  std::snprintf(stem, sizeof stem, "%.2s%.2s%04u", first.c_str(), last.c_str(),
                static_cast<unsigned>(rng() % 10000));
  r.SetUserFileStem(stem);
  r.SetFirstName(Name(first.c_str()));
  r.SetLastName(Name(last.c_str()));
  r.SetPassword(Name(("PW" + std::to_string(rng() % 100000)).c_str()));
  r.SetCallingFrom(Pick(rng, kPlaces));
  static const int kAccess[] = {60, 60, 60, 90, 120, 30, 0, 1440};
  static const int kSecurity[] = {10, 10, 50, 100, 500, 900, 995, 996, 997, 998};
  r.SetAccessLevel(static_cast<std::int16_t>(n == 1 ? 1440 : Pick(rng, kAccess)));
  r.SetSecurityLevel(static_cast<std::int16_t>(n == 1 ? 999 : Pick(rng, kSecurity)));
  r.SetDownloads(static_cast<std::int32_t>(rng() % 400));
  r.SetUploads(static_cast<std::int32_t>(rng() % 60));
  r.SetUserSetting1(23);
  r.SetUserSetting2(-1);
  r.SetUserSetting3(8);
  int year = 1988 + static_cast<int>(rng() % 6);
  r.SetDateFirstOn(Date(1 + rng() % 12, 1 + rng() % 28, year));
  r.SetTimeFirstOn(Time(rng() % 24, rng() % 60, rng() % 60));
  r.SetDateLastOn(Date(1 + rng() % 12, 1 + rng() % 28, year + 1 + static_cast<int>(rng() % 2)));
  r.SetTimeLastOn(Time(rng() % 24, rng() % 60, rng() % 60));
  r.SetTimesOn(static_cast<std::int32_t>(rng() % 7 == 0 ? rng() % 5 : rng() % 900));
  r.SetUserSetting4(0);
  r.SetComments(Pick(rng, kComments));
  return r;
}

bool WriteDemoUserLog(const std::string& path, std::int64_t count, std::uint32_t seed) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<std::uint8_t> block;
  block.reserve(1 << 20);
  bool ok = true;
  for (std::int64_t n = 1; n <= count && ok; ++n) {
    const UserRecord user = DemoUser(n, seed);
    block.insert(block.end(), user.bytes().begin(), user.bytes().end());
    if (block.size() >= (1 << 20) || n == count) {
      ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
      block.clear();
    }
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace korva
