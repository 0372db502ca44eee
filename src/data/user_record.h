// One 200-byte USER.LOG record, laid out exactly as on disk, with a typed accessor per field.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korva {

// Where a field lies in the record.
struct RecordField {
  int offset;
  int width;
};

namespace field {
inline constexpr RecordField kLogVersion{0, 2};
inline constexpr RecordField kDeletionFlag{2, 2};
inline constexpr RecordField kUserFileStem{4, 8};
inline constexpr RecordField kFirstName{12, 26};
inline constexpr RecordField kLastName{38, 26};
inline constexpr RecordField kPassword{64, 26};
inline constexpr RecordField kCallingFrom{90, 25};
inline constexpr RecordField kAccessLevel{115, 2};
inline constexpr RecordField kSecurityLevel{117, 2};
inline constexpr RecordField kDownloads{119, 4};
inline constexpr RecordField kUploads{123, 4};
inline constexpr RecordField kUserSetting1{127, 2};
inline constexpr RecordField kUserSetting2{129, 2};
inline constexpr RecordField kUserSetting3{131, 2};
inline constexpr RecordField kDateFirstOn{133, 10};
inline constexpr RecordField kTimeFirstOn{143, 8};
inline constexpr RecordField kDateLastOn{151, 10};
inline constexpr RecordField kTimeLastOn{161, 8};
inline constexpr RecordField kTimesOn{169, 4};
inline constexpr RecordField kUserSetting4{173, 2};
inline constexpr RecordField kComments{175, 25};
}  // namespace field

class UserRecord {
 public:
  static constexpr int kSize = 200;
  using Bytes = std::array<std::uint8_t, kSize>;

  Bytes& bytes() { return bytes_; }
  const Bytes& bytes() const { return bytes_; }
  bool operator==(const UserRecord&) const = default;

  // Integers are signed little-endian of the field's width; texts are the field's full width
  // and are stored left-aligned, filled with blanks, cut at the width.
  // Inline: the scans read a few integers of every record of the log.
  std::int32_t Int(RecordField f) const {
    std::uint32_t value = 0;
    for (int i = f.width - 1; i >= 0; --i)
      value = (value << 8) | bytes_[f.offset + i];
    if (f.width == 2) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return static_cast<std::int32_t>(value);
  }
  void SetInt(RecordField f, std::int32_t value) {
    auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < f.width; ++i) {
      bytes_[f.offset + i] = static_cast<std::uint8_t>(bits & 0xff);
      bits >>= 8;
    }
  }
  std::string Text(RecordField f) const;
  void SetText(RecordField f, std::string_view value);

  std::int16_t LogVersion() const { return static_cast<std::int16_t>(Int(field::kLogVersion)); }
  void SetLogVersion(std::int16_t v) { SetInt(field::kLogVersion, v); }
  std::int16_t DeletionFlag() const { return static_cast<std::int16_t>(Int(field::kDeletionFlag)); }
  void SetDeletionFlag(std::int16_t v) { SetInt(field::kDeletionFlag, v); }
  std::string UserFileStem() const { return Text(field::kUserFileStem); }
  void SetUserFileStem(std::string_view v) { SetText(field::kUserFileStem, v); }
  std::string FirstName() const { return Text(field::kFirstName); }
  void SetFirstName(std::string_view v) { SetText(field::kFirstName, v); }
  std::string LastName() const { return Text(field::kLastName); }
  void SetLastName(std::string_view v) { SetText(field::kLastName, v); }
  std::string Password() const { return Text(field::kPassword); }
  void SetPassword(std::string_view v) { SetText(field::kPassword, v); }
  std::string CallingFrom() const { return Text(field::kCallingFrom); }
  void SetCallingFrom(std::string_view v) { SetText(field::kCallingFrom, v); }
  std::int16_t AccessLevel() const { return static_cast<std::int16_t>(Int(field::kAccessLevel)); }
  void SetAccessLevel(std::int16_t v) { SetInt(field::kAccessLevel, v); }
  std::int16_t SecurityLevel() const {
    return static_cast<std::int16_t>(Int(field::kSecurityLevel));
  }
  void SetSecurityLevel(std::int16_t v) { SetInt(field::kSecurityLevel, v); }
  std::int32_t Downloads() const { return Int(field::kDownloads); }
  void SetDownloads(std::int32_t v) { SetInt(field::kDownloads, v); }
  std::int32_t Uploads() const { return Int(field::kUploads); }
  void SetUploads(std::int32_t v) { SetInt(field::kUploads, v); }
  std::int16_t UserSetting1() const { return static_cast<std::int16_t>(Int(field::kUserSetting1)); }
  void SetUserSetting1(std::int16_t v) { SetInt(field::kUserSetting1, v); }
  std::int16_t UserSetting2() const { return static_cast<std::int16_t>(Int(field::kUserSetting2)); }
  void SetUserSetting2(std::int16_t v) { SetInt(field::kUserSetting2, v); }
  std::int16_t UserSetting3() const { return static_cast<std::int16_t>(Int(field::kUserSetting3)); }
  void SetUserSetting3(std::int16_t v) { SetInt(field::kUserSetting3, v); }
  std::string DateFirstOn() const { return Text(field::kDateFirstOn); }
  void SetDateFirstOn(std::string_view v) { SetText(field::kDateFirstOn, v); }
  std::string TimeFirstOn() const { return Text(field::kTimeFirstOn); }
  void SetTimeFirstOn(std::string_view v) { SetText(field::kTimeFirstOn, v); }
  std::string DateLastOn() const { return Text(field::kDateLastOn); }
  void SetDateLastOn(std::string_view v) { SetText(field::kDateLastOn, v); }
  std::string TimeLastOn() const { return Text(field::kTimeLastOn); }
  void SetTimeLastOn(std::string_view v) { SetText(field::kTimeLastOn, v); }
  std::int32_t TimesOn() const { return Int(field::kTimesOn); }
  void SetTimesOn(std::int32_t v) { SetInt(field::kTimesOn, v); }
  std::int16_t UserSetting4() const { return static_cast<std::int16_t>(Int(field::kUserSetting4)); }
  void SetUserSetting4(std::int16_t v) { SetInt(field::kUserSetting4, v); }
  std::string Comments() const { return Text(field::kComments); }
  void SetComments(std::string_view v) { SetText(field::kComments, v); }

 private:
  Bytes bytes_{};
};

// True when a and b hold the same user: the same file stem, names and date of the first call.
// Calls, dates of the last call and the other fields may differ.
bool SameUser(const UserRecord& a, const UserRecord& b);

// Replaces the first carriage return of text by a blank, in place, and returns the text.
std::string& CrToBlank(std::string& text);

}  // namespace korva
