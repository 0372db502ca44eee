/*
 * Drives the whole program with weighted random keys and checks the files it leaves on disk.
 * RunKeySoak builds one Soak, whose Run generates a user log, keeps its bytes as the reference and
 * starts the program over and over on the same directory until the keys are spent or a check
 * fails. The platform calls back into that object for keys and on presented screens, so the checks
 * happen in the middle of a run as well as after it. The first failure stays in the report and
 * also cuts off the random keys.
 */
#include "soak/key_soak.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "app/run_korva.h"
#include "data/user_record.h"
#include "platform/virtual_platform.h"
#include "tools/demo_users.h"

namespace korva::testing {
namespace {

constexpr int kUsers = 2000;

// A key's chance is its weight over the sum of the weights: kKeyEnter at 14 comes up seven times
// as often as kKeyEnd at 2. A key listed twice, as 'D' is, gets the sum of both entries.
struct WeightedKey {
  KeyCode key;
  int weight;
};

// The key table, the prompts' answers, and a few keys nothing knows.
const WeightedKey kKeys[] = {
    {kKeyPgUp, 6},     {kKeyPgDn, 6},   {kKeyUp, 3},        {kKeyDown, 3}, {kKeyHome, 2},
    {kKeyEnd, 2},      {kKeyEnter, 14}, {kKeyBackSpace, 3}, {'e', 2},      {kKeyIns, 1},
    {'a', 1},          {'+', 1},        {'N', 1},           {kKeyDel, 2},  {kKeyTab, 1},
    {kKeyShiftTab, 1}, {kKeyLeft, 2},   {kKeyRight, 2},     {'*', 1},      {'S', 1},
    {' ', 2},          {'V', 1},        {'n', 1},           {'D', 1},      {'\\', 1},
    {kKeyEsc, 2},      {'y', 6},        {'Y', 2},           {'A', 2},      {'B', 1},
    {'C', 1},          {'D', 1},        {'E', 1},           {'Q', 1},      {'L', 1},
    {'0', 3},          {'1', 3},        {'2', 2},           {'5', 2},      {'9', 2},
    {'j', 2},          {'x', 2},        {'~', 1},           {130, 1},      {kKeyF1, 1},
    {Extended(42), 1},
};

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A file that cannot be examined has size -1. For USER.LOG that counts as a failure, since -1 %
// 200 is not 0; for Node.Log it is passed over.
std::int64_t SizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

bool ProtectedBytesEqual(const std::uint8_t* was, const std::uint8_t* is) {
  UserRecord before;
  std::copy_n(was, 200, before.bytes().begin());
  auto same = [&](RecordField f) {
    return std::equal(was + f.offset, was + f.offset + f.width, is + f.offset);
  };
  bool ok = same(field::kLogVersion) && same(field::kUserFileStem) && same(field::kUserSetting1) &&
            same(field::kUserSetting2) && same(field::kUserSetting3) &&
            same(field::kUserSetting4) && same(field::kTimesOn);
  // The count is taken from the old record and is itself compared above, so a changed count cannot
  // switch this check off.
  if (before.TimesOn() != 0) {
    ok = ok && same(field::kDateFirstOn) && same(field::kTimeFirstOn) && same(field::kDateLastOn) &&
         same(field::kTimeLastOn);
  }
  return ok;
}

namespace {

class Soak {
 public:
  Soak(const std::string& dir, std::int64_t keys, std::uint32_t seed)
      : dir_(dir), keys_left_(keys), rng_(seed) {
    std::vector<int> weights;
    for (const WeightedKey& k : kKeys)
      weights.push_back(k.weight);
    // The distribution yields an index into kKeys, so the weights must stay in the table's order.
    pick_ = std::discrete_distribution<int>(weights.begin(), weights.end());
  }

  SoakReport Run() {
    WriteDemoUserLog(dir_ + "/USER.LOG", kUsers, 7);
    original_ = ReadAll(dir_ + "/USER.LOG");
    last_size_ = static_cast<std::int64_t>(original_.size());
    while (keys_left_ > 0 && report_.failure.empty()) {
      ++report_.runs;
      VirtualPlatform platform(dir_);
      platform.SetKeySource([this] { return NextKey(); });
      platform.OnPresent([this](const ScreenBuffer&) {
        CheckLengths();
        // A full check reads the whole log, 2,000 records of 200 bytes, so only one present in 256
        // pays for it; the cheap length check runs at every one.
        if (++presents_ % 256 == 0) CheckRecords();
      });
      try {
        RunKorva(platform, {});
      } catch (const ScriptEnded&) {
      }
      CheckLengths();
      CheckRecords();
    }
    return report_;
  }

 private:
  // The 100 escapes are never refilled. They need not be, because the condition that starts them
  // also keeps Run from beginning another run.
  KeyCode NextKey() {
    if (keys_left_ <= 0 || !report_.failure.empty()) {
      // The keys are spent: Esc, as a sysop leaves, until the run ends (a slide show would go on
      // for ever otherwise); then no more keys.
      return escapes_left_-- > 0 ? kKeyEsc : kNoKey;
    }
    --keys_left_;
    ++report_.keys;
    return kKeys[pick_(rng_)].key;
  }

  void Fail(const std::string& what) {
    if (report_.failure.empty()) {
      report_.failure = what + " (after " + std::to_string(report_.keys) + " keys)";
    }
  }

  // The log may grow by whole records but not shrink: from 400,000 bytes to 400,200 passes, and
  // back to 400,000 fails.
  void CheckLengths() {
    const std::int64_t size = SizeOf(dir_ + "/USER.LOG");
    if (size % 200 != 0 || size < last_size_) {
      Fail("USER.LOG is " + std::to_string(size) + " bytes, was " + std::to_string(last_size_));
    }
    last_size_ = size;
    const std::int64_t node_log = SizeOf(dir_ + "/Node.Log");
    if (node_log > 0 && node_log % 80 != 0) {
      Fail("Node.Log is " + std::to_string(node_log) + " bytes");
    }
  }

  void CheckRecords() {
    ++report_.checks;
    const std::vector<std::uint8_t> now = ReadAll(dir_ + "/USER.LOG");
    // This keeps the indexing of now below within bounds. Records added after the start lie beyond
    // original_ and are not compared.
    if (now.size() < original_.size()) return Fail("USER.LOG shrank");
    for (std::size_t at = 0; at < original_.size(); at += 200) {
      if (!ProtectedBytesEqual(&original_[at], &now[at])) {
        return Fail("record " + std::to_string(at / 200 + 1) + " changed where nothing may write");
      }
    }
  }

  std::string dir_;
  std::int64_t keys_left_;
  std::mt19937 rng_;
  std::discrete_distribution<int> pick_;
  std::vector<std::uint8_t> original_;
  std::int64_t last_size_ = 0;
  std::int64_t presents_ = 0;
  int escapes_left_ = 100;
  SoakReport report_;
};

}  // namespace

SoakReport RunKeySoak(const std::string& dir, std::int64_t keys, std::uint32_t seed) {
  return Soak(dir, keys, seed).Run();
}

}  // namespace korva::testing
