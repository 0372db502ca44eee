// A file that replaces another of its name only once it is written whole: a listing that fails
// half way (a full disk, an error, a signal) leaves the previous file as it was.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/files/dos_files.h"
#include "platform/files/temporary_file.h"

namespace korva {

/// Gives fd, a file about to take path's place, the mode (without the set-id bits) and group of
/// the regular file at path: when it is the running user's own, or through_link (the sysop's
/// link led to it). Where the group cannot be given, fd keeps its own mode.
void KeepModeAndGroup(int fd, const std::string& path, bool through_link);

class ReplacementFile {
 public:
  ReplacementFile() = default;
  /// A new file in the directory of dos_name, or of the file a link there leads to when nobody
  /// else could have made the link (FollowTrustedLink); whatever is at that name now (another
  /// link, another user's file) is never opened. The new file is readable by its owner only,
  /// or has the mode and group of the file it replaces when that is ours or the link chose it. Only
  /// where no file can be made in the directory is the file at the name, when writable, emptied and
  /// written in place (never through a link or a second name). On failure reports the DOS number
  /// and is not IsOpen().
  ReplacementFile(DosFiles& files, std::string_view dos_name);
  ReplacementFile(ReplacementFile&& other) noexcept { *this = std::move(other); }
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  /// A file not committed is removed.
  ~ReplacementFile() { Abandon(); }

  bool IsOpen() const { return file_.IsOpen(); }
  File& file() { return file_; }

  /// Makes the file durable and gives it the name, when every write succeeded; otherwise, or
  /// when that fails (reported), removes it. The file is closed either way.
  void Commit();

 private:
  void Abandon();
  // Opens the file at the name itself, emptied; false when it is not a file of its own.
  bool OpenInPlace(const std::string& name, DosFiles& files);

  File file_;
  Temporary temporary_;
  std::string path_;           // the host path it replaces
  bool through_link_ = false;  // the sysop's link at the name led to it
  ErrorSink* errors_ = nullptr;
};

}  // namespace korva
