// A file of the sysop's read from a host path in blocks, from the start as often as needed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/files/dos_files.h"

#include "platform/error_sink.h"

namespace korva {

// The device and inode of the file at a host path (links followed); nullopt when there is none.
std::optional<FileIdentity> HostFileIdentity(const std::string& path);

class HostInput {
 public:
  /// Opens a regular file for reading; a failure (a directory or a pipe is error 75) is
  /// reported and IsOpen() is then false. The path "-" is standard input, kept in a private
  /// unnamed file so that it can be read twice.
  HostInput(std::string path, ErrorSink& errors);
  ~HostInput();
  HostInput(const HostInput&) = delete;
  HostInput& operator=(const HostInput&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  /// The next bytes into out, from where the last read ended; 0 at the end (or after a
  /// reported failure).
  std::size_t Read(std::span<char> out);
  /// Reads from the start again.
  void Rewind() { offset_ = 0; }
  /// Reads from offset on.
  void Seek(off_t offset) { offset_ = offset; }
  /// True while the file is still the one opened, of the same length and modification time.
  bool Unchanged() const;

 private:
  std::string path_;
  ErrorSink& errors_;
  int fd_ = -1;
  off_t offset_ = 0;
  bool standard_input_ = false;
  std::uint64_t device_ = 0, inode_ = 0;
  off_t size_ = 0;
  std::int64_t modified_ns_ = 0;
};

}  // namespace korva
