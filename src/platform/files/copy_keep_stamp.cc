// DosFiles::CopyKeepStamp: the safety copies. The data is copied by the kernel where it can,
// under a read lock on the whole source; holes stay holes, and the copy is synced and stamped
// before it takes the destination's name. StartCopyKeepStamp does the copying on a thread.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "platform/devices/device_wait.h"
#include "platform/files/background_copy.h"
#include "platform/files/dos_files.h"
#include "platform/files/temporary_file.h"
#include "platform/files/trusted_link.h"

namespace korva {
namespace {

// The temporaries of a copy are named after the destination: "USER.SOL.korva-" and six
// characters.
constexpr char kTemporaryMark[] = ".korva-";
constexpr std::size_t kTemporarySuffix = 6;

// The DOS code of a source that cannot be opened.
int OpenErrorCode(int error) {
  switch (error) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    default:
      return 5;
  }
}

// The copy is written to the disk behind the copying, a piece at a time, so that the sync at its
// end has little left to wait for.
constexpr off_t kWriteBehind = 8 << 20;

// Copies [at, at + length) of in to the same offsets of out: with copy_file_range while the
// file systems allow it, else with reads and writes. Sets end to where the source ended when
// it was shorter. False on a failed read or write, or when stopped says so between pieces.
bool CopyRange(int in, int out, off_t at, off_t length, bool& in_kernel, off_t& end,
               const std::function<bool()>& stopped) {
  off_t written_behind = at;
  while (length > 0) {
    if (stopped && stopped()) return false;
    if (at - written_behind >= kWriteBehind) {
      ::sync_file_range(out, written_behind, at - written_behind, SYNC_FILE_RANGE_WRITE);
      written_behind = at;
    }
    ssize_t n;
    if (in_kernel) {
      loff_t from = at, to = at;
      n = ::copy_file_range(in, &from, out, &to,
                            static_cast<std::size_t>(std::min(length, kWriteBehind)), 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL ||
                    errno == EPERM || errno == ETXTBSY)) {
        in_kernel = false;
        continue;
      }
    } else {
      static thread_local char buffer[1 << 17];
      n = ::pread(in, buffer, std::min<off_t>(length, sizeof buffer), at);
      for (ssize_t done = 0; n > 0 && done < n;) {
        ssize_t w = ::pwrite(out, buffer + done, static_cast<std::size_t>(n - done), at + done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += w;
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0 && in_kernel) {  // some file systems say 0 for "not here": reads will tell
      in_kernel = false;
      continue;
    }
    if (n == 0) {  // the source got shorter meanwhile
      end = at;
      return true;
    }
    at += n;
    length -= n;
  }
  return true;
}

// Copies the size bytes of in to out, which is empty, leaving the holes of in as holes.
bool CopyData(int in, int out, off_t size, const std::function<bool()>& stopped = {}) {
  bool in_kernel = true;
  off_t end = size;
  for (off_t at = 0; at < end;) {
    off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // a hole up to the end
    off_t hole = data < 0 ? end : ::lseek(in, data, SEEK_HOLE);
    if (data < 0) data = at;  // no holes on this file system
    if (hole < 0 || hole > end) hole = end;
    if (data >= end) break;
    if (!CopyRange(in, out, data, hole - data, in_kernel, end, stopped)) return false;
    at = hole;
  }
  return ::ftruncate(out, end) == 0;
}

// The name of a new temporary for the host path to.
std::string TemporaryName(const std::string& to) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mt19937 random{std::random_device{}()};
  std::string name = to + kTemporaryMark;
  for (std::size_t i = 0; i < kTemporarySuffix; ++i)
    name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

}  // namespace

Temporary MakeTemporary(const std::string& to) {
  Temporary t;
  const std::string dir = to.substr(0, to.rfind('/'));
  if (::access("/proc/self/fd", X_OK) == 0) {
    t.fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  }
  if (t.fd < 0) {
    t.name = to + kTemporaryMark + "XXXXXX";
    t.fd = ::mkostemp(t.name.data(), O_CLOEXEC);
  }
  if (t.fd < 0) {
    t.error = errno;
    return t;
  }
  ::flock(t.fd, LOCK_EX);
  return t;
}

// Gives the complete temporary the name to.
bool Publish(Temporary& t, const std::string& to) {
  if (t.name.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(t.fd);
    for (int tries = 0; t.name.empty() && tries < 100; ++tries) {
      std::string name = TemporaryName(to);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        t.name = name;
      } else if (errno != EEXIST) {
        return false;
      }
    }
    if (t.name.empty()) return false;
  }
  return ::rename(t.name.c_str(), to.c_str()) == 0;
}

namespace {

bool SetStamp(int fd, const struct stat& st) {
  const timespec stamps[2] = {st.st_atim, st.st_mtim};
  return ::futimens(fd, stamps) == 0;
}

}  // namespace

void DosFiles::RemoveLeftoverCopies(std::string_view destination) const {
  const std::string to = HostPath(destination);
  const std::size_t slash = to.rfind('/');
  const std::string dir = to.substr(0, slash);
  const std::string prefix = to.substr(slash + 1) + kTemporaryMark;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + kTemporarySuffix ||
        ::strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0) {
      continue;
    }
    const std::string path = dir + "/" + name;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A copy in progress holds its lock; a run that ended during its copy holds none.
    struct stat open_st, named_st;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &open_st) == 0 &&
        ::lstat(path.c_str(), &named_st) == 0 && S_ISREG(open_st.st_mode) &&
        open_st.st_dev == named_st.st_dev && open_st.st_ino == named_st.st_ino) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(d);
}

namespace {

// A copy whose files are open: what is left of it (the data, the stamp, the name) may run on
// another thread. Nothing left to do when result is set.
struct CopyJob {
  std::optional<int> result;
  int in = -1;
  struct stat st {};
  std::string to;
  Temporary t;        // the copy's new file, when its fd is open
  int in_place = -1;  // else the destination, written over in place
  // The file the copy replaced, held open so that freeing it waits until the copy is complete.
  int previous = -1;
};

// Holds the regular file at path open; -1 when there is none.
int HoldPrevious(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Frees the replaced file (a large one takes a while), once nothing waits for the copy.
void LetPreviousGo(CopyJob& job) {
  if (job.previous >= 0) ::close(job.previous);
  job.previous = -1;
}

CopyJob PrepareCopy(const DosFiles& files, std::string_view source, std::string_view destination,
                    const FaultHook& faults, CopySource copy_from) {
  CopyJob job;
  if (source.empty() || destination.empty()) {
    job.result = -1;
    return job;
  }
  const bool own_name = copy_from == CopySource::kOwnNameOnly;
  std::string from = files.HostPath(source);
  if (own_name) from = FollowTrustedLink(from);
  job.to = files.HostPath(destination);
  files.RemoveLeftoverCopies(destination);
  // Without waiting on a named pipe: anything but a regular file is refused below. Checked on
  // what was opened, so that no link can be put in between.
  job.in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (own_name ? O_NOFOLLOW : 0));
  if (job.in < 0) {
    job.result = OpenErrorCode(errno);
    return job;
  }
  if (::fstat(job.in, &job.st) != 0 || !S_ISREG(job.st.st_mode) ||
      (own_name && job.st.st_nlink != 1)) {
    job.result = 5;
    return job;
  }
  if (int injected = faults ? faults("temporary", std::string(destination)) : 0) {
    job.t.error = injected;
  } else {
    job.t = MakeTemporary(job.to);
  }
  if (job.t.fd >= 0) return job;
  if (job.t.error == EACCES || job.t.error == EPERM) {
    // No file can be made in the directory, but the destination may be writable: copy over it.
    // Not when the disk is full, where the temporary keeps the previous copy whole.
    int out = ::open(job.to.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat out_st;
    if (out >= 0 && (::fstat(out, &out_st) != 0 || !S_ISREG(out_st.st_mode) ||
                     (out_st.st_dev == job.st.st_dev && out_st.st_ino == job.st.st_ino))) {
      ::close(out);  // not a file, or the source itself under another name
      out = -1;
    }
    job.in_place = out;
  }
  if (job.in_place < 0) job.result = -1;
  return job;
}

}  // namespace

// What a copy on a thread shares with the program while it waits for the source's lock.
struct CopyWaits {
  static std::atomic<std::int64_t>* Since(BackgroundCopy* c) {
    return c ? &c->lock_wait_since_ : nullptr;
  }
  static bool GivenUp(const BackgroundCopy* c) { return c && c->give_up_; }
  static bool Dropped(const BackgroundCopy* c) { return c && c->hold_ == BackgroundCopy::kDropped; }
  // Waits while c is held; true when the copy is to take its name.
  static bool Kept(BackgroundCopy* c) {
    if (c == nullptr) return true;
    int hold;
    while ((hold = c->hold_.load()) == BackgroundCopy::kHeld)
      c->hold_.wait(BackgroundCopy::kHeld);
    return hold == BackgroundCopy::kFree;
  }
};

namespace {

// Takes a read lock on the whole source for as long as it is copied, so that writers that lock
// their bytes wait until the copy is complete and never leave a record half old, half new in
// it. False when another program keeps a lock past the device time limit, or copy gives the
// wait up; true also where the file system has no locks.
bool LockSourceForCopy(int in, BackgroundCopy* copy) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // however far the file grows
  const std::int64_t start = DeviceClockMs(), limit = DeviceTimeLimitMs();
  std::atomic<std::int64_t>* since = CopyWaits::Since(copy);
  bool locked = true;
  for (;;) {
    lock.l_pid = 0;
    if (::fcntl(in, F_OFD_SETLK, &lock) == 0) break;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) break;  // no locks here
    if (since) *since = start;
    if (CopyWaits::GivenUp(copy) || DeviceClockMs() - start >= limit) {
      locked = false;
      break;
    }
    ::poll(nullptr, 0, 5);
  }
  if (since) *since = -1;
  return locked;
}

void UnlockSource(int in) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  ::fcntl(in, F_OFD_SETLK, &lock);
}

// Nothing written: the temporary goes with its descriptor, or by its name.
void DropTemporary(CopyJob& job) {
  if (job.t.fd >= 0) {
    if (!job.t.name.empty()) ::unlink(job.t.name.c_str());
    ::close(job.t.fd);
  }
  if (job.in_place >= 0) ::close(job.in_place);
}

int FinishCopy(CopyJob& job, BackgroundCopy* copy = nullptr) {
  // A copy over the destination in place destroys the previous one: it waits to be kept first.
  if (!job.result && job.in_place >= 0 && !CopyWaits::Kept(copy)) {
    DropTemporary(job);
    job.result = kCopyDropped;
  }
  if (!job.result && !LockSourceForCopy(job.in, copy)) {
    DropTemporary(job);
    job.result = kCopySourceLocked;
  }
  if (!job.result) {
    // The length and the stamp as they are under the lock: what the copy holds. Once it has the
    // data, writers need not wait for the disk.
    bool ok = ::fstat(job.in, &job.st) == 0;
    if (job.t.fd >= 0) {
      Temporary& t = job.t;
      ok =
          ok && CopyData(job.in, t.fd, job.st.st_size, [copy] { return CopyWaits::Dropped(copy); });
      UnlockSource(job.in);
      ok = ok && ::fchmod(t.fd, job.st.st_mode & 07777) == 0 && SetStamp(t.fd, job.st) &&
           ::fsync(t.fd) == 0;
      // A held copy takes its name only once kept.
      const bool dropped = ok ? !CopyWaits::Kept(copy) : CopyWaits::Dropped(copy);
      if (ok && !dropped) job.previous = HoldPrevious(job.to);
      ok = ok && !dropped && Publish(t, job.to);
      if (!ok && !t.name.empty()) ::unlink(t.name.c_str());
      ::close(t.fd);  // after the rename: the lock keeps other runs off the temporary
      job.result = dropped ? kCopyDropped : ok ? 0 : -1;
    } else {
      const int out = job.in_place;
      ok = ok && ::ftruncate(out, 0) == 0 && CopyData(job.in, out, job.st.st_size);
      UnlockSource(job.in);
      ok = ok && SetStamp(out, job.st) && ::fsync(out) == 0;
      ok = ::close(out) == 0 && ok;
      job.result = ok ? 0 : -1;
    }
  }
  if (job.in >= 0) ::close(job.in);
  job.in = -1;
  return *job.result;
}

}  // namespace

int DosFiles::CopyKeepStamp(std::string_view source, std::string_view destination,
                            CopySource copy_from) const {
  CopyJob job = PrepareCopy(*this, source, destination, faults_, copy_from);
  const int result = FinishCopy(job);
  LetPreviousGo(job);
  return result;
}

int DosFiles::KeepPrevious(std::string_view source, std::string_view destination) const {
  const std::string from = FollowTrustedLink(HostPath(source));
  const std::string to = HostPath(destination);
  struct stat from_st, to_st, made_st;
  if (::lstat(from.c_str(), &from_st) != 0 || !S_ISREG(from_st.st_mode)) {
    return CopyKeepStamp(source, destination, CopySource::kOwnNameOnly);
  }
  if (::lstat(to.c_str(), &to_st) == 0 && to_st.st_dev == from_st.st_dev &&
      to_st.st_ino == from_st.st_ino) {
    return 0;  // kept before, and not replaced since
  }
  // Only a file of ours with no other name becomes the copy itself: one of someone else's would
  // stay theirs to change.
  const int injected = faults_ ? faults_("temporary", std::string(destination)) : 0;
  if (!injected && from_st.st_uid == ::geteuid() && from_st.st_nlink == 1) {
    for (int tries = 0; tries < 100; ++tries) {
      const std::string name = TemporaryName(to);
      if (::link(from.c_str(), name.c_str()) != 0) {
        if (errno == EEXIST) continue;
        break;  // another file system, or links not allowed: copied below
      }
      // The name must be the file that was looked at (not another put at its name meanwhile).
      const bool same = ::lstat(name.c_str(), &made_st) == 0 && made_st.st_dev == from_st.st_dev &&
                        made_st.st_ino == from_st.st_ino;
      const bool kept = same && ::rename(name.c_str(), to.c_str()) == 0;
      // A rename onto another name of the same file (another run kept it meanwhile) leaves
      // both names.
      if (!kept || (::lstat(name.c_str(), &made_st) == 0 && made_st.st_ino == from_st.st_ino)) {
        ::unlink(name.c_str());
      }
      if (kept) return 0;
      break;
    }
  }
  return CopyKeepStamp(source, destination, CopySource::kOwnNameOnly);
}

std::unique_ptr<BackgroundCopy> DosFiles::StartCopyKeepStamp(std::string_view source,
                                                             std::string_view destination,
                                                             bool held) const {
  auto copy = std::unique_ptr<BackgroundCopy>(new BackgroundCopy);
  if (held) copy->hold_ = BackgroundCopy::kHeld;
  copy->source_ = source;
  copy->destination_ = destination;
  auto job = std::make_shared<CopyJob>(
      PrepareCopy(*this, source, destination, faults_, CopySource::kAnyFile));
  if (job->in >= 0) {
    copy->source_identity_ = FileIdentity{static_cast<std::uint64_t>(job->st.st_dev),
                                          static_cast<std::uint64_t>(job->st.st_ino)};
  }
  if (job->result) {
    copy->result_ = FinishCopy(*job);
    copy->done_ = true;
    return copy;
  }
  // Signals go to the program's own thread, never to the copy's.
  sigset_t all, previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  BackgroundCopy* c = copy.get();
  bool started = true;
  try {
    copy->thread_ = std::thread([c, job] {
      c->result_ = FinishCopy(*job, c);
      c->done_ = true;
      c->done_.notify_all();
      LetPreviousGo(*job);
    });
  } catch (const std::system_error&) {
    started = false;
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!started) {
    // No thread to be had: made on this one, a held copy only once it is kept or dropped.
    copy->unstarted_ = [c, job] {
      c->result_ = FinishCopy(*job, c);
      c->done_ = true;
      LetPreviousGo(*job);
    };
    if (!held) copy->RunUnstarted();
  }
  return copy;
}

void BackgroundCopy::RunUnstarted() {
  if (unstarted_) std::exchange(unstarted_, {})();
}

void BackgroundCopy::GiveUp() {
  give_up_ = true;
  int held = kHeld;
  if (hold_.compare_exchange_strong(held, kDropped)) hold_.notify_all();
  RunUnstarted();
}

void BackgroundCopy::Keep() {
  int held = kHeld;
  if (hold_.compare_exchange_strong(held, kFree)) hold_.notify_all();
  RunUnstarted();
}

BackgroundCopy::~BackgroundCopy() {
  GiveUp();
  if (thread_.joinable()) thread_.join();
}

std::int64_t BackgroundCopy::LockWaitedMs() const {
  const std::int64_t since = lock_wait_since_;
  return since < 0 ? -1 : DeviceClockMs() - since;
}

int BackgroundCopy::Wait() {
  done_.wait(false);
  return result_;
}

}  // namespace korva
