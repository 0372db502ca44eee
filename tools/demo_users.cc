/*
 * Generates user records from a number n and a seed, and writes runs of them as a USER.LOG. Names
 * and file stems are worked out from n alone, which keeps them distinct; the other varied fields
 * come from a generator seeded afresh for each user, so a record can be made without making those
 * before it. Within a record the draws are taken in sequence, so adding, removing or moving one
 * changes the fields after it.
 */
#include "tools/demo_users.h"

#include <cstdio>
#include <random>
#include <utility>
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

// Takes one draw whatever N is, so a longer list changes what is picked here but not the draws
// that follow.
template <typename T, std::size_t N>
const T& Pick(std::mt19937& rng, const T (&items)[N]) {
  return items[rng() % N];
}

// Syllables that make the second half of a double last name, one for each digit of a number
// written in base 20.
const char* const kSyllables[] = {"BA", "DO", "KI", "LU", "MA", "NE", "PO", "RI", "SA", "TO",
                                  "VE", "WA", "BE", "DI", "KO", "LA", "MO", "NU", "RE", "TI"};

// The first and last name of user n (2 and on): each n has a pair of its own, the first name
// from n's place in the list of first names, the last name from the rest of n.
std::pair<std::string, std::string> UniqueNames(std::int64_t n) {
  constexpr auto kFirst = static_cast<std::int64_t>(std::size(kFirstNames));
  constexpr auto kLast = static_cast<std::int64_t>(std::size(kLastNames));
  std::string first = kFirstNames[n % kFirst];
  std::string last = kLastNames[n / kFirst % kLast];
  // With 18 first and 20 last names the plain pairs run out after 360, and rest counts the rounds.
  // For n = 400, 400 % 18 = 4 gives JAMES, 22 % 20 = 2 gives WILLIAMS, and rest = 1 adds DO: JAMES
  // WILLIAMS-DO.
  std::int64_t rest = n / kFirst / kLast;
  if (rest > 0) {
    last += '-';
    // Digits go lowest first. The 20 must match the length of kSyllables, and its entries must
    // differ, or two numbers could give one name.
    for (; rest > 0; rest /= 20)
      last += kSyllables[rest % 20];
  }
  return {first, last};
}

// Four letters and four digits of n's own.
std::string UniqueStem(std::int64_t n) {
  std::string stem(8, ' ');
  // n = 12345 splits into 2345 and 1, which gives AAAB2345. Four letters and four digits allow
  // 26^4 * 10^4 stems, after which they repeat.
  std::int64_t digits = n % 10000, letters = n / 10000;
  for (int i = 7; i >= 4; --i, digits /= 10)
    stem[static_cast<std::size_t>(i)] = static_cast<char>('0' + digits % 10);
  for (int i = 3; i >= 0; --i, letters /= 26)
    stem[static_cast<std::size_t>(i)] = static_cast<char>('A' + letters % 26);
  return stem;
}

// The carriage return marks the end of the text within the blank-filled field.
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
  // Unsigned arithmetic wraps, so large seeds and n are well defined here.
  std::mt19937 rng(seed * 2654435761u + static_cast<std::uint32_t>(n));
  UserRecord r;
  const auto [first, last] =
      n == 1 ? std::pair<std::string, std::string>("SYSOP", "OPERATOR") : UniqueNames(n);
  // The draws that once picked the names and the stem's digits are still made, so that every
  // other field stays what it was for the same n and seed.
  if (n != 1) rng.discard(2);
  r.SetLogVersion(n == 1 ? 2 : 0);
  r.SetDeletionFlag(rng() % 20 == 0 ? -1 : 0);
  // Stays after the deletion flag's draw: moved above it, the flag would take a different value.
  rng.discard(1);
  r.SetUserFileStem(UniqueStem(n));
  r.SetFirstName(Name(first.c_str()));
  r.SetLastName(Name(last.c_str()));
  r.SetPassword(Name(("PW" + std::to_string(rng() % 100000)).c_str()));
  r.SetCallingFrom(Pick(rng, kPlaces));
  static const int kAccess[] = {60, 60, 60, 90, 120, 30, 0, 1440};
  static const int kSecurity[] = {10, 10, 50, 100, 500, 900, 995, 996, 997, 998};
  // Record 1 skips this draw and the next, which shifts only its own later fields, as no other
  // user shares its generator.
  r.SetAccessLevel(static_cast<std::int16_t>(n == 1 ? 1440 : Pick(rng, kAccess)));
  r.SetSecurityLevel(static_cast<std::int16_t>(n == 1 ? 999 : Pick(rng, kSecurity)));
  r.SetDownloads(static_cast<std::int32_t>(rng() % 400));
  r.SetUploads(static_cast<std::int32_t>(rng() % 60));
  r.SetUserSetting1(23);
  r.SetUserSetting2(-1);
  r.SetUserSetting3(8);
  // First calls fall in 1988 to 1993 and last calls one or two calendar years later, so the dates
  // are in order. Days stop at 28 to be valid in any month.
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
    // A block passes 1 MiB at 5,243 records, or 1,048,600 bytes; the test on count writes the
    // shorter last one. With count 0 the loop never runs and the file is left empty.
    if (block.size() >= (1 << 20) || n == count) {
      ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
      block.clear();
    }
  }
  // fclose comes first so that the file is closed even after a failed write; it can also report a
  // failure to flush buffered data.
  return std::fclose(f) == 0 && ok;
}

}  // namespace korva
