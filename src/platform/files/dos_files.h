// Files named as DOS names relative to the board's directory, found whatever their case.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error_sink.h"

namespace korva {

class BackgroundCopy;

// CopyKeepStamp's result when another program kept the source locked past the time limit (or
// the wait was given up): nothing was copied, the previous destination stays.
inline constexpr int kCopySourceLocked = -2;
// The result of a held copy given up before it was kept: made, then dropped.
inline constexpr int kCopyDropped = -3;

// For tests: called before each file operation ("open", "length", "read", "write", "append",
// "sync", "temporary" for the making of a copy's temporary file, "create" for that of a file
// written new in place of another) with the file's name; a non-zero errno makes the operation
// fail with it.
using FaultHook = std::function<int(const char* operation, const std::string& name)>;

// Asked every fiftieth of a second or so while a lock that another program holds on the named
// file is waited for, first with 0, then with the milliseconds waited so far: false gives the
// wait up. Told once more with -1 when the wait is over, the lock taken or given up (the result
// is not used). Without one, a wait gives up after the device time limit.
using LockWaitCheck = std::function<bool(const std::string& name, std::int64_t waited_ms)>;

// The modes that create a missing file never create it through a symbolic link: a dangling one
// fails as "File Already Exists".
enum class OpenMode {
  kReadWrite,        // an existing file, for reading and writing in place
  kReadWriteCreate,  // the same, created when missing
  kRead,             // an existing file, for reading
  kAppend,           // for appending, created when missing
  kCreate,           // created or emptied, for writing
  kCreatePrivate,    // the same; a new file is readable by its owner only
  kActivityLog,      // for appending lines, created readable by all and writable by its owner;
                     // through a symbolic link only when nobody else could have made it
                     // (FollowTrustedLink), never to a file that has other names too
};

// What a copy may be made from.
enum class CopySource {
  kAnyFile,      // the file at the name, through links
  kOwnNameOnly,  // only a file that has no other name, reached through its own name or a
                 // link that nobody else could have made (FollowTrustedLink)
};

// Where a file lives: the device and inode that tell one file from another of the same name.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// An open file. Failures are reported to the ErrorSink with their DOS number; a failed step then
// has no effect (reads give zero bytes).
class File {
 public:
  File() = default;
  File(int fd, std::string name, ErrorSink* errors, const FaultHook* faults = nullptr,
       const LockWaitCheck* lock_wait = nullptr)
      : fd_(fd), name_(std::move(name)), errors_(errors), faults_(faults), lock_wait_(lock_wait) {}
  File(File&& other) noexcept { *this = std::move(other); }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }

  /// The length in bytes; 0 after a failure.
  std::int64_t Length();
  /// Fills out from offset; what lies past the end of the file reads as zero bytes. Returns how
  /// many bytes came from the file. what names the read in a failure's report.
  std::size_t ReadAt(std::int64_t offset, std::span<std::uint8_t> out, const char* what = "read");
  /// Writes all of data at offset. A write that fails part way is undone before it is
  /// reported: the file is cut back to its length, and the bytes it overwrote are written back
  /// from previous (what data replaces, as far as the caller knows it).
  void WriteAt(std::int64_t offset, std::span<const std::uint8_t> data,
               std::span<const std::uint8_t> previous = {});
  /// Writes all of data at the end; a write that fails part way is cut off again. length, when
  /// not -1, is the file's length the caller saw just before (else it is looked at).
  void Append(std::span<const std::uint8_t> data, std::int64_t length = -1);
  /// Turns O_APPEND on or off: WriteAt on a file opened for appending writes at the end.
  void SetAppending(bool on);
  /// Cuts the file to length bytes.
  void Truncate(std::int64_t length);
  /// True when an operation on the file failed since it was opened.
  bool Failed() const { return failed_; }
  /// Makes what was written durable.
  void Sync();
  void Close();

  /// The file's device and inode; nullopt when closed or unknown.
  std::optional<FileIdentity> Identity() const;

  // A write lock on a byte range of the file, held until it is destroyed. Other processes that
  // lock the same bytes (fcntl record locks) wait until then.
  class RangeLock {
   public:
    RangeLock() = default;
    RangeLock(RangeLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {
      start_ = other.start_;
      length_ = other.length_;
      held_ = other.held_;
      given_up_ = other.given_up_;
    }
    RangeLock& operator=(RangeLock&& other) noexcept;
    RangeLock(const RangeLock&) = delete;
    RangeLock& operator=(const RangeLock&) = delete;
    ~RangeLock() { Release(); }
    void Release();
    /// False when the wait was given up: nothing may be written that the lock was to guard.
    bool held() const { return held_; }
    /// True when the wait check ended the wait before the time limit (the operator stopped it),
    /// false when the limit ended it or the lock is held.
    bool given_up() const { return given_up_; }

   private:
    friend class File;
    int fd_ = -1;
    std::int64_t start_ = 0;
    std::int64_t length_ = 0;
    bool held_ = true;
    bool given_up_ = false;
  };
  /// Waits for a write lock on length bytes from offset (length 0: to the end, however far the
  /// file grows), as long as the lock wait check lets it; a lock given up is not held(). Where
  /// the file system has no record locks the lock holds nothing back.
  RangeLock LockRange(std::int64_t offset, std::int64_t length);
  /// The same lock if it can be had at once; not held() when another program holds the bytes.
  RangeLock TryLockRange(std::int64_t offset, std::int64_t length);

 private:
  void Fail(const char* what);
  // True (and the failure reported as what, else as the operation) when the fault hook fails
  // this operation.
  bool Faulted(const char* operation, const char* what = nullptr);

  int fd_ = -1;
  std::string name_;
  ErrorSink* errors_ = nullptr;
  const FaultHook* faults_ = nullptr;
  const LockWaitCheck* lock_wait_ = nullptr;
  bool failed_ = false;
};

class DosFiles {
 public:
  // root: the host directory that DOS names are relative to.
  DosFiles(std::string root, ErrorSink& errors) : root_(std::move(root)), errors_(errors) {}

  /// The host path of a DOS name: '\' separates, ".\" is the current directory, and each part
  /// that exists in another case is taken in that case; a part that does not exist stays as
  /// written.
  std::string HostPath(std::string_view dos_name) const;

  bool Exists(std::string_view dos_name) const;
  /// True when the name is a directory.
  bool IsDirectory(std::string_view dos_name) const;

  /// The device and inode of the file at the name now; nullopt when there is none.
  std::optional<FileIdentity> IdentityOf(std::string_view dos_name) const;
  /// The same for a host path that HostPath gave.
  static std::optional<FileIdentity> IdentityOfHostPath(const std::string& path);

  /// True when the file can be opened for reading now (not a directory).
  bool CanRead(std::string_view dos_name) const;
  /// True when the file is a program this machine runs: a regular file with its execute bit
  /// set for us, and not a DOS executable ("MZ" or "ZM").
  bool IsRunnable(std::string_view dos_name) const;

  /// Copies source to destination and gives the copy the source's date, time and permissions;
  /// holes of a sparse source stay holes. 0 when copied; -1 when the copy failed (the previous
  /// destination then stays as it was: the copy is written to a temporary file, readable by its
  /// owner only, that takes the destination's name only when complete and synced; where no
  /// file can be made in the directory, a writable destination is copied over in place); a
  /// positive DOS code (2 not found, 3 path not found, 4 too many files, 5 access denied) when
  /// the source cannot be opened. With kOwnNameOnly a source that is a symbolic link or has
  /// other names too is not opened (5): what it leads to may be anyone's file.
  /// The source is read under a read lock on all of it: writers that lock wait for the copy.
  /// A lock that another program keeps past the device time limit is not waited for longer,
  /// and nothing is copied then (kCopySourceLocked): a copy made without the lock may hold a
  /// record half written.
  int CopyKeepStamp(std::string_view source, std::string_view destination,
                    CopySource from = CopySource::kAnyFile) const;
  /// Makes destination hold what source holds now, for a source that is about to be replaced by
  /// a new file: without copying a byte where it can (source, a file of ours with no other
  /// name, takes destination as a second name), else as CopyKeepStamp with kOwnNameOnly. Results
  /// as CopyKeepStamp's.
  int KeepPrevious(std::string_view source, std::string_view destination) const;
  /// CopyKeepStamp with the copying on a thread of its own: the source and the temporary are
  /// opened before it returns, the rest is left to the copy, whose Wait gives the result. A
  /// held copy, once made and synced, takes destination's name only when it is kept
  /// (BackgroundCopy::Keep); given up before, it is dropped (kCopyDropped).
  std::unique_ptr<BackgroundCopy> StartCopyKeepStamp(std::string_view source,
                                                     std::string_view destination,
                                                     bool held = false) const;
  /// Removes the temporaries of copies to destination that a run left when it ended during
  /// the copy (copies in progress are left alone).
  void RemoveLeftoverCopies(std::string_view destination) const;

  /// Creates a new empty file readable by its owner only; a regular file of that name is left
  /// as it is. Never creates through a symbolic link. On failure reports the DOS number and
  /// returns false.
  bool CreatePrivate(std::string_view dos_name);

  /// Opens a file; on failure reports the DOS number and returns a closed File.
  File Open(std::string_view dos_name, OpenMode mode);

  ErrorSink& errors() { return errors_; }
  void SetFaultHook(FaultHook hook) { faults_ = std::move(hook); }
  const FaultHook* fault_hook() const { return &faults_; }
  /// How the files opened from now on wait for locks that other programs hold.
  void SetLockWaitCheck(LockWaitCheck check) { lock_wait_ = std::move(check); }
  const LockWaitCheck* lock_wait_check() const { return &lock_wait_; }

 private:
  std::string root_;
  ErrorSink& errors_;
  FaultHook faults_;
  LockWaitCheck lock_wait_;
};

}  // namespace korva
