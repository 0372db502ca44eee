// Text that leaves the program for other tools: standard output, or a new file of the sysop's,
// written in blocks of 64 KB.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/error_sink.h"

namespace korva {

class TextOutput {
 public:
  static constexpr std::size_t kBlock = 65536;

  virtual ~TextOutput() = default;

  /// Where to append text; Written() hands a full block on.
  std::string& buffer() { return buffer_; }
  void Written() {
    if (buffer_.size() >= kBlock) Flush();
  }
  void Write(std::string_view text) {
    buffer_ += text;
    Written();
  }
  /// Hands on what the buffer holds.
  void Flush() {
    if (!buffer_.empty()) Send(buffer_);
    buffer_.clear();
  }
  /// Everything written, the output complete.
  virtual void Finish() { Flush(); }

 protected:
  virtual void Send(std::string_view bytes) = 0;

 private:
  std::string buffer_;
};

// Text kept in memory, for tests.
class StringOutput : public TextOutput {
 public:
  const std::string& text() {
    Flush();
    return text_;
  }

 protected:
  void Send(std::string_view bytes) override { text_ += bytes; }

 private:
  std::string text_;
};

// Thrown by a StandardOutput whose reader has gone (a pipe closed early), for main to end the
// way a filter ends then: by SIGPIPE, once the run is unwound.
struct ReaderGone {};

// Standard output; a failed write is reported (name "standard output") and the rest dropped.
class StandardOutput : public TextOutput {
 public:
  /// reader_gone_ends_run: a pipe whose reader has gone throws ReaderGone instead.
  explicit StandardOutput(ErrorSink& errors, bool reader_gone_ends_run = false)
      : errors_(errors), reader_gone_ends_run_(reader_gone_ends_run) {}

 protected:
  void Send(std::string_view bytes) override;

 private:
  ErrorSink& errors_;
  const bool reader_gone_ends_run_;
  bool failed_ = false;
};

// A file at a host path (or at the file a link there leads to, when nobody else could have made
// the link), written under a temporary name beside it that takes the path's name when Finish is
// called: an output that fails or is not finished leaves what was at the path as it was. The
// new file has the mode and group of the file it replaces when that is ours or the link chose
// it, else is readable by its owner only.
class NewHostFile : public TextOutput {
 public:
  /// Reports a failure to create the temporary; IsOpen() is then false.
  NewHostFile(std::string path, ErrorSink& errors);
  ~NewHostFile() override;
  NewHostFile(const NewHostFile&) = delete;
  NewHostFile& operator=(const NewHostFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  void Finish() override;

 protected:
  void Send(std::string_view bytes) override;

 private:
  void Fail(const char* what);

  std::string path_;
  bool through_link_;  // the sysop's link at the path led to path_
  std::string temporary_;
  ErrorSink& errors_;
  int fd_ = -1;
};

// What is not a file to replace (a named pipe, a terminal, a device), written in place as the
// shell's ">" writes it; opening a named pipe waits for its reader.
class HostFileInPlace : public TextOutput {
 public:
  /// Reports a failure to open; IsOpen() is then false.
  HostFileInPlace(std::string path, ErrorSink& errors);
  ~HostFileInPlace() override;
  HostFileInPlace(const HostFileInPlace&) = delete;
  HostFileInPlace& operator=(const HostFileInPlace&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  void Finish() override;

 protected:
  void Send(std::string_view bytes) override;

 private:
  std::string path_;
  ErrorSink& errors_;
  int fd_ = -1;
};

/// The output for a host path that the sysop named: a regular file (or none yet) is replaced
/// whole as NewHostFile does; anything else is written in place. Links are followed as
/// FollowTrustedLink says; any other link at the name is replaced, never written through.
std::unique_ptr<TextOutput> OpenHostOutput(const std::string& path, ErrorSink& errors);

}  // namespace korva
