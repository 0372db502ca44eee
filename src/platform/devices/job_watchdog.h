// A process of KORVA's own that watches a print job while its document is sent: should KORVA
// end before the document is complete (a signal, a crash), it cancels the job by its id at once,
// so that no unfinished job waits in the queue. For a job that is to be handed over when KORVA
// ends (the run's activity lines), it keeps a copy of the bytes and queues them as a job of
// their own instead. It runs in a process group of its own, ignores the terminal's signals and
// holds no descriptor of KORVA's but its pipe.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace korva {

class JobWatchdog {
 public:
  JobWatchdog() = default;
  ~JobWatchdog() { Cancel(); }
  JobWatchdog(const JobWatchdog&) = delete;
  JobWatchdog& operator=(const JobWatchdog&) = delete;

  /// Starts the process; false when it cannot be started.
  bool Start();
  /// The job to watch: its id on the destination, and the format of its document.
  void Watch(int job_id, const std::string& destination, const std::string& format,
             const std::string& title);
  /// From now on the bytes written are kept, to be queued should KORVA end.
  void KeepCopies();
  bool KeepsCopies() const { return keep_copies_; }
  void Copy(std::string_view bytes);
  /// The document is complete: nothing more to do.
  void Release();
  /// The job is to go: cancelled now, nothing queued instead. Waits for the cancel at most
  /// limit_ms.
  void Cancel(std::int64_t limit_ms = 0);

 private:
  void Send(char type, std::string_view payload);
  void End(char type, std::int64_t limit_ms);

  pid_t pid_ = -1;
  int pipe_ = -1;
  bool keep_copies_ = false;
};

}  // namespace korva
