/*
 * Pins the 200-byte layout of UserRecord by calling the setters and looking at the raw bytes, then
 * goes the other way, from hand-written bytes to the getters. Two tables, one for integers and one
 * for text, give the offset and width of the fields, and a loop runs the same checks on each row.
 * WriteDemoUserLog writes these bytes to disk as they stand, so a change of layout changes the
 * file format.
 */
#include "data/user_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korva {
namespace {

// The callables use 32-bit values for both widths of field, so a two-byte getter has to widen with
// its sign.
struct IntCase {
  const char* name;
  RecordField field;
  std::function<std::int32_t(const UserRecord&)> get;
  std::function<void(UserRecord&, std::int32_t)> set;
  std::int32_t value;
};

TEST(UserRecordTest, IntegerFieldsAreLittleEndianAtTheirOffsets) {
  const std::vector<IntCase> cases = {
      {"LogVersion",
       {0, 2},
       &UserRecord::LogVersion,
       [](UserRecord& r, int v) { r.SetLogVersion(v); },
       2},
      {"DeletionFlag",
       {2, 2},
       &UserRecord::DeletionFlag,
       [](UserRecord& r, int v) { r.SetDeletionFlag(v); },
       -1},
      {"AccessLevel",
       {115, 2},
       &UserRecord::AccessLevel,
       [](UserRecord& r, int v) { r.SetAccessLevel(v); },
       1440},
      {"SecurityLevel",
       {117, 2},
       &UserRecord::SecurityLevel,
       [](UserRecord& r, int v) { r.SetSecurityLevel(v); },
       -5},
      {"Downloads",
       {119, 4},
       &UserRecord::Downloads,
       [](UserRecord& r, int v) { r.SetDownloads(v); },
       70000},
      {"Uploads",
       {123, 4},
       &UserRecord::Uploads,
       [](UserRecord& r, int v) { r.SetUploads(v); },
       2147483647},
      {"UserSetting1",
       {127, 2},
       &UserRecord::UserSetting1,
       [](UserRecord& r, int v) { r.SetUserSetting1(v); },
       23},
      {"UserSetting2",
       {129, 2},
       &UserRecord::UserSetting2,
       [](UserRecord& r, int v) { r.SetUserSetting2(v); },
       -1},
      {"UserSetting3",
       {131, 2},
       &UserRecord::UserSetting3,
       [](UserRecord& r, int v) { r.SetUserSetting3(v); },
       8},
      {"TimesOn",
       {169, 4},
       &UserRecord::TimesOn,
       [](UserRecord& r, int v) { r.SetTimesOn(v); },
       40000},
      {"UserSetting4",
       {173, 2},
       &UserRecord::UserSetting4,
       [](UserRecord& r, int v) { r.SetUserSetting4(v); },
       -32768},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.name);
    UserRecord r;
    c.set(r, c.value);
    // Unsigned, so the shifts below are plain bit moves: -5 becomes 0xFFFFFFFB, and a two-byte
    // field holds its low half as FB FF.
    auto bits = static_cast<std::uint32_t>(c.value);
    // Goes over the whole record, so a setter that spills out of its field fails too. For
    // Downloads, 70000 is 0x00011170: bytes 119 to 122 hold 70 11 01 00 and the others stay zero,
    // as in a new record.
    for (int i = 0; i < 200; ++i) {
      std::uint8_t expected = 0;
      if (i >= c.field.offset && i < c.field.offset + c.field.width) {
        expected = static_cast<std::uint8_t>(bits >> (8 * (i - c.field.offset)));
      }
      ASSERT_EQ(r.bytes()[i], expected) << "byte " << i;
    }
    // UserSetting4 stores -32768 as 00 80, which must come back negative and not as 32768.
    EXPECT_EQ(c.get(r), c.value);
  }
}

struct TextCase {
  const char* name;
  RecordField field;
  std::function<std::string(const UserRecord&)> get;
  std::function<void(UserRecord&, std::string_view)> set;
};

TEST(UserRecordTest, TextFieldsAreBlankFilledAndCutAtTheirWidth) {
  const std::vector<TextCase> cases = {
      {"UserFileStem", {4, 8}, &UserRecord::UserFileStem, &UserRecord::SetUserFileStem},
      {"FirstName", {12, 26}, &UserRecord::FirstName, &UserRecord::SetFirstName},
      {"LastName", {38, 26}, &UserRecord::LastName, &UserRecord::SetLastName},
      {"Password", {64, 26}, &UserRecord::Password, &UserRecord::SetPassword},
      {"CallingFrom", {90, 25}, &UserRecord::CallingFrom, &UserRecord::SetCallingFrom},
      {"DateFirstOn", {133, 10}, &UserRecord::DateFirstOn, &UserRecord::SetDateFirstOn},
      {"TimeFirstOn", {143, 8}, &UserRecord::TimeFirstOn, &UserRecord::SetTimeFirstOn},
      {"DateLastOn", {151, 10}, &UserRecord::DateLastOn, &UserRecord::SetDateLastOn},
      {"TimeLastOn", {161, 8}, &UserRecord::TimeLastOn, &UserRecord::SetTimeLastOn},
      {"Comments", {175, 25}, &UserRecord::Comments, &UserRecord::SetComments},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    UserRecord r;
    // 0xAA is neither a blank nor a letter of the test text, so an untouched neighbour can be told
    // from one written over.
    r.bytes().fill(0xAA);
    c.set(r, "AB");
    EXPECT_EQ(c.get(r), "AB" + std::string(c.field.width - 2, ' '));
    EXPECT_EQ(r.bytes()[c.field.offset - 1], 0xAA);
    // Comments ends at byte 200, the end of the record, so the modulo turns its check to byte 0,
    // which lies outside that field as well.
    EXPECT_EQ(r.bytes()[(c.field.offset + c.field.width) % 200], 0xAA);

    // 40 characters are more than the widest text field, 26, can hold.
    c.set(r, std::string(40, 'x'));
    EXPECT_EQ(c.get(r), std::string(c.field.width, 'x'));
    EXPECT_EQ(r.bytes()[(c.field.offset + c.field.width) % 200], 0xAA) << "written past the field";
  }
}

TEST(UserRecordTest, ReadsAFixtureOfBytes) {
  UserRecord r;
  auto& b = r.bytes();
  b.fill(' ');
  b[0] = 2, b[1] = 0;        // LogVersion 2
  b[2] = 0xFF, b[3] = 0xFF;  // DeletionFlag -1
  // FirstName is 26 wide: five characters here, then 21 blanks left by the fill. The getter
  // returns the full width, carriage return included.
  std::string first = "JOHN\r";
  std::copy(first.begin(), first.end(), b.begin() + 12);
  b[115] = 0xA0, b[116] = 0x05;                                // AccessLevel 1440
  // 0xFC18 is 64536 unsigned; less 65536 it is -1000.
  b[117] = 0x18, b[118] = 0xFC;                                // SecurityLevel -1000
  b[119] = 0x70, b[120] = 0x11, b[121] = 0x01, b[122] = 0x00;  // Downloads 70000
  b[169] = 0xFF, b[170] = 0xFF, b[171] = 0xFF, b[172] = 0xFF;  // TimesOn -1
  EXPECT_EQ(r.LogVersion(), 2);
  EXPECT_EQ(r.DeletionFlag(), -1);
  EXPECT_EQ(r.FirstName(), "JOHN\r" + std::string(21, ' '));
  EXPECT_EQ(r.AccessLevel(), 1440);
  EXPECT_EQ(r.SecurityLevel(), -1000);
  EXPECT_EQ(r.Downloads(), 70000);
  EXPECT_EQ(r.TimesOn(), -1);
}

TEST(UserRecordTest, CrToBlankChangesOnlyTheFirstCarriageReturn) {
  // A blank takes the carriage return's place, so the length stays 8.
  std::string name = "JOHN\r\r  ";
  EXPECT_EQ(CrToBlank(name), "JOHN \r  ");
  std::string place = "Dayton";
  EXPECT_EQ(CrToBlank(place), "Dayton");
}

}  // namespace
}  // namespace korva
