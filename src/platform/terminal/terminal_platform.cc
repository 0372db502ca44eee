#include "platform/terminal/terminal_platform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/devices/child_process.h"
#include "platform/devices/host_devices.h"
#include "platform/program_end.h"
#include "platform/terminal/glyph_set.h"
#include "platform/terminal/shell_rc.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/text/locale_text.h"

namespace korva {
namespace {

int EscapeDelayMs() {
  const char* value = std::getenv("ESCDELAY");
  int ms = value ? std::atoi(value) : 0;
  return ms > 0 && ms <= 2000 ? ms : 50;
}

// The modes under KORVA: keys one at a time, no echo, no output processing; the keyboard's
// signals (Ctrl+C, Ctrl+Z) still work.
termios RawModes(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// The coarse clock (a few milliseconds) is all the waits and throttles need, and is cheap
// enough to read once a record.
std::int64_t CoarseMonotonicMs() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// About when the program started: the first screen is due within 100 ms of it.
const std::int64_t started_ms = CoarseMonotonicMs();

bool LocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

TerminalPlatform::TerminalPlatform() : files_(".", errors_) {
  screen_.SetBell([this] { Tone(800, 2); });
}

TerminalPlatform::~TerminalPlatform() {
  Restore();
}

void TerminalPlatform::Start() {
  if (started_) return;
  if (!HasScreen()) {
    throw ProgramEnd(2,
                     "korva: the screen needs a terminal, and standard input or output is not "
                     "one; run korva in a terminal (the listing switches such as /FILE run "
                     "without one)");
  }
  bool utf8 = LocaleIsUtf8();
  const char* no_color = std::getenv("NO_COLOR");
  caps_ = std::make_unique<TermCaps>(LoadTermCaps(nullptr, no_color && *no_color, utf8));
  if (caps_->built_in) {
    const char* term = std::getenv("TERM");
    const char* terminfo = std::getenv("TERMINFO");
    notes_.push_back(
        std::string("korva: no terminfo entry for TERM=") + (term ? term : "") +
        (terminfo ? std::string(" (TERMINFO=") + terminfo + ")" : " (TERMINFO unset)") +
        "; the screen was drawn with KORVA's built-in ANSI sequences");
  }
  if (std::string note = ChooseGlyphs(*caps_, utf8); !note.empty()) notes_.push_back(note);
  encoder_ = std::make_unique<TerminalEncoder>(*caps_);
  encoder_->SetMultiplexer(std::getenv("TMUX")  ? TerminalEncoder::Multiplexer::kTmux
                           : std::getenv("STY") ? TerminalEncoder::Multiplexer::kScreen
                                                : TerminalEncoder::Multiplexer::kNone);
  decoder_ =
      std::make_unique<KeyDecoder>(caps_->keys, caps_->utf8, EscapeDelayMs(), caps_->rxvt_keypad);
  if (::tcgetattr(STDIN_FILENO, &saved_) != 0) {
    throw ProgramEnd(
        2, std::string("korva: cannot read the terminal's modes: ") + std::strerror(errno));
  }
  const termios raw = RawModes(saved_);
  InstallTerminalSignals(saved_, raw, caps_->leave, caps_->enter, caps_->hand_back);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  started_ = true;
  WriteOut(caps_->enter);
  ReadSize();
  AskCursorShape();
  if (discard_typed_ahead_) {
    TakeInput(0);
    if (!keys_.empty() && keys_.front() == kKeyPaste && !pastes_.empty()) pastes_.pop_front();
    if (!keys_.empty()) keys_.pop_front();
    discard_typed_ahead_ = false;
  }
}

void TerminalPlatform::Restore() {
  if (!started_) return;
  started_ = false;
  WriteOut(caps_->leave);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  RemoveTerminalSignals();
  for (const std::string& note : notes_)
    WriteErrorLine(note);
  notes_.clear();
}

void TerminalPlatform::AskCursorShape() {
  if (!caps_->decscusr) return;
  // DECRQSS for DECSCUSR; a terminal that does not know it says nothing or that it is invalid.
  WriteOut("\x1bP$q q\x1b\\");
  decoder_->ExpectReport();
  shape_asked_ = true;
  // The answer comes at once from a local terminal; a later one is still taken. The first
  // screen waits for it at most 50 ms, and never past 100 ms after the start.
  const std::int64_t until = std::min(MonotonicMs() + 50, started_ms + 100);
  while (shape_asked_) {
    const std::int64_t left = until - MonotonicMs();
    if (left <= 0) break;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&in, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    TakeInput(0);
  }
  // Keys typed meanwhile on a terminal too small for the screen were typed blind.
  if (encoder_->TooSmall()) {
    keys_.clear();
    pastes_.clear();
  }
}

void TerminalPlatform::TakeCursorShape() {
  if (!shape_asked_ || decoder_->Report().empty()) return;
  shape_asked_ = false;
  UseCursorShape(*caps_, CursorShapeFromReply(decoder_->Report()));
  SetTerminalLeave(caps_->leave);
}

void TerminalPlatform::ReadSize() {
  winsize size{};
  int rows = 25, cols = 80;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    cols = size.ws_col;
  }
  encoder_->SetSize(rows, cols);
}

void TerminalPlatform::WriteOut(const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (!started_) return;  // already on the way out
      started_ = false;
      ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
      RemoveTerminalSignals();
      throw ProgramEnd(1, "korva: the terminal has gone");
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void TerminalPlatform::Present() {
  Start();
  out_.clear();
  encoder_->Encode(screen_, out_);
  if (!out_.empty()) WriteOut(out_);
  throttle_.Shown(MonotonicMs());
}

void TerminalPlatform::PresentSoon() {
  if (throttle_.Due(MonotonicMs())) Present();
}

void TerminalPlatform::WriteConsole(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void TerminalPlatform::WriteErrorLine(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

bool TerminalPlatform::HasScreen() {
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

bool TerminalPlatform::IsColorDisplay() {
  Start();
  return caps_->color;
}

std::string TerminalPlatform::FromLocaleText(std::string_view text) {
  return LocaleTextToCp437(text, LocaleIsUtf8());
}

void TerminalPlatform::HandleSignalPipe() {
  char notes[64];
  ssize_t n;
  bool resized = false, resumed = false;
  while ((n = ::read(TerminalSignalPipe(), notes, sizeof notes)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      resized |= notes[i] == 'W';
      resumed |= notes[i] == 'R';
    }
  }
  if (resized || resumed) {
    const bool was_small = encoder_->TooSmall();
    ReadSize();
    // Keys typed while the notice hid the screen were typed blind.
    if (was_small || encoder_->TooSmall()) DropInput();
    encoder_->Invalidate();
    Present();
  }
}

void TerminalPlatform::DropInput() {
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  input_.clear();
  input_pos_ = 0;
  keys_.clear();
  pastes_.clear();
}

int TerminalPlatform::Get(int timeout_ms) {
  if (input_pos_ < input_.size()) return static_cast<std::uint8_t>(input_[input_pos_++]);
  input_.clear();
  input_pos_ = 0;
  pollfd in{STDIN_FILENO, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&in, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return -1;
  char bytes[256];
  ssize_t n;
  do {
    n = ::read(STDIN_FILENO, bytes, sizeof bytes);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    Restore();
    throw ProgramEnd(1, "korva: the terminal has gone (end of input)");
  }
  input_.assign(bytes, static_cast<std::size_t>(n));
  input_pos_ = 1;
  return static_cast<std::uint8_t>(input_[0]);
}

void TerminalPlatform::Unget(std::uint8_t byte) {
  if (input_pos_ > 0) {
    input_[--input_pos_] = static_cast<char>(byte);
  } else {
    input_.insert(input_.begin(), static_cast<char>(byte));
  }
}

void TerminalPlatform::TakeInput(int timeout_ms) {
  if (input_pos_ >= input_.size()) {
    int first = Get(timeout_ms);
    if (first < 0) return;
    Unget(static_cast<std::uint8_t>(first));
  }
  while (input_pos_ < input_.size()) {
    KeyCode key = decoder_->Next(*this);
    if (key == kKeyPaste) pastes_.push_back(decoder_->TakePaste());
    if (key != kNoKey) keys_.push_back(key);
  }
  TakeCursorShape();
}

KeyCode TerminalPlatform::ReadKeyNoWait() {
  Start();
  // A run that asks for keys between records looks at the terminal every few milliseconds,
  // not once a record; the timer event runs from here as from the waits.
  const std::int64_t now = MonotonicMs();
  if (keys_.empty() && now - last_poll_ms_ >= 5) {
    last_poll_ms_ = now;
    timer_.RunIfDue(now);
    // While the terminal is too small no key reaches the program: nothing acts on a screen
    // not seen.
    if (encoder_->TooSmall()) {
      DropInput();
    } else {
      TakeInput(0);
    }
  }
  if (keys_.empty()) return kNoKey;
  KeyCode key = keys_.front();
  keys_.pop_front();
  if (key == kKeyPaste && !pastes_.empty()) {
    pasted_ = std::move(pastes_.front());
    pastes_.pop_front();
  }
  return key;
}

bool TerminalPlatform::WaitForKeyPress(std::int64_t timeout_ms) {
  Start();
  std::int64_t deadline = timeout_ms < 0 ? -1 : MonotonicMs() + timeout_ms;
  for (;;) {
    timer_.RunIfDue(MonotonicMs());
    Present();
    if (!keys_.empty()) return true;
    std::int64_t now = MonotonicMs();
    std::int64_t wait = deadline < 0 ? -1 : std::max<std::int64_t>(deadline - now, 0);
    std::int64_t due = timer_.MsUntilDue(now);
    if (due >= 0 && (wait < 0 || due < wait)) wait = due;
    pollfd fds[3] = {{TerminalSignalPipe(), POLLIN, 0},
                     {STDIN_FILENO, POLLIN, 0},
                     {change_wait_ ? watch_.fd() : -1, POLLIN, 0}};
    int ready = ::poll(fds, 3, static_cast<int>(std::min<std::int64_t>(wait, 1 << 30)));
    if (ready < 0 && errno != EINTR) {
      throw ProgramEnd(1, std::string("korva: waiting for a key: ") + std::strerror(errno));
    }
    if (ready > 0 && (fds[0].revents & POLLIN)) HandleSignalPipe();
    if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      // While the terminal is too small keys typed are dropped: the notice hides the screen.
      if (encoder_->TooSmall() && !(fds[1].revents & (POLLHUP | POLLERR))) {
        DropInput();
      } else {
        TakeInput(0);
      }
    }
    if (!keys_.empty()) return true;
    if (ready > 0 && (fds[2].revents & POLLIN)) return false;  // for WaitForKeyOrChange
    if (deadline >= 0 && MonotonicMs() >= deadline) {
      timer_.RunIfDue(MonotonicMs());
      Present();
      return false;
    }
  }
}

bool TerminalPlatform::WatchForChanges(std::string_view dos_name) {
  const std::string name(dos_name);
  return watch_.Start([this, name] { return files_.HostPath(name); });
}

bool TerminalPlatform::WaitForKeyOrChange() {
  for (;;) {
    // A change seen before its turn waits for it, and so does the watch.
    const std::int64_t closed_ms = changes_.MsUntilOpen(MonotonicMs());
    bool key;
    {
      ChangeWait during(change_wait_, closed_ms == 0);
      key = WaitForKeyPress(closed_ms == 0 ? -1 : closed_ms);
    }
    if (key) return true;
    if (watch_.TakeEvents()) changes_.Noted();
    if (changes_.Take(MonotonicMs())) return false;
  }
}

LocalTime TerminalPlatform::Now() {
  time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::int64_t TerminalPlatform::MonotonicMs() {
  return CoarseMonotonicMs();
}

int TerminalPlatform::RunWithTerminal(const std::vector<std::string>& argv,
                                      const std::vector<std::string>& environment, int keep_fd) {
  Start();
  WriteOut(caps_->leave);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  // The program starts on a cleared screen below what the screen holds (a banner on row 1).
  out_.clear();
  encoder_->EncodeHandOver(screen_, out_);
  WriteOut(out_);
  IgnoreKeyboardSignals();
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ChildWait child_wait;
  pid_t pid = ::fork();
  if (pid == 0) {
    ChildWait::InChild();
    ResetChildProcess(keep_fd);
    for (const std::string& e : environment)
      ::putenv(const_cast<char*>(e.c_str()));
    ::execvp(args[0], args.data());  // a $SHELL without a path is looked up
    ::_exit(127);
  }
  if (const int ending = pid > 0 ? child_wait.Wait(pid) : 0) return ending;
  RestoreKeyboardSignals();
  const termios raw = RawModes(saved_);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  // The normal screen as the program left it is cleared in the default colours, which the
  // alternate screen keeps to give back: after KORVA the terminal shows nothing of it.
  WriteOut(caps_->sgr0 + caps_->default_colours + caps_->clear + caps_->enter);
  ReadSize();
  encoder_->Invalidate();
  return 0;
}

// The banner is on the screen, drawn there in its colours; the hand-over shows it.
void TerminalPlatform::RunShell(std::string_view) {
  const char* shell_env = std::getenv("SHELL");
  std::string shell = shell_env && *shell_env ? shell_env : "/bin/sh";
  // A POSIX shell reads $ENV, bash its --rcfile.
  const int rc_fd = OpenShellRc();
  const std::string rc = rc_fd < 0 ? "" : "/proc/self/fd/3";
  std::vector<std::string> argv = {shell};
  std::vector<std::string> environment;
  if (!rc.empty()) {
    if (shell.size() >= 4 && shell.compare(shell.size() - 4, 4, "bash") == 0) {
      argv.insert(argv.end(), {"--rcfile", rc});
    }
    environment.push_back("ENV=" + rc);
  }
  argv.push_back("-i");
  const int ending = RunWithTerminal(argv, environment, rc_fd);
  if (rc_fd >= 0) ::close(rc_fd);
  if (ending) EndBySignal(ending);
}

void TerminalPlatform::RunBoardProgram(std::string_view dos_name) {
  // A file without its execute bit, or a DOS program, is never handed to the shell as commands.
  if (!files_.IsRunnable(dos_name)) return;
  // The path is handed over as $0, never read by the shell as commands.
  const int ending =
      RunWithTerminal({"/bin/sh", "-c", "exec \"$0\"", files_.HostPath(dos_name)}, {});
  if (ending) EndBySignal(ending);
}

std::unique_ptr<DeviceChannel> TerminalPlatform::OpenDevice(const std::string& device) {
  return OpenHostDevice(device, errors_);
}

void TerminalPlatform::Tone(int, double) {
  if (started_ && !caps_->bell.empty()) WriteOut(caps_->bell);
}

}  // namespace korva
