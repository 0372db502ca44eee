// Signals while the terminal is in KORVA's hands: the ones that end the process restore the
// terminal first; suspending hands it back and resuming takes it again; a resize is noted.
#pragma once

#include <termios.h>

#include <string>

namespace korva {

// Installs the handlers. saved and raw are the terminal's modes before and under KORVA; leave
// and enter the bytes that leave and re-enter the full screen; hand_back the bytes that end it
// while another program has the terminal.
void InstallTerminalSignals(const termios& saved, const termios& raw, const std::string& leave,
                            const std::string& enter, const std::string& hand_back);
// The bytes that leave the full screen are these from now on.
void SetTerminalLeave(const std::string& leave);
// Puts the handlers back as they were.
void RemoveTerminalSignals();

// While another program has the terminal: the keyboard's signals are its, not KORVA's.
void IgnoreKeyboardSignals();
// After it: KORVA's handlers again.
void RestoreKeyboardSignals();

// Ends the process by an ending signal that came while another program had the terminal: the
// hand-back bytes, the terminal's modes as they were found, then the signal's default action.
[[noreturn]] void EndBySignal(int sig);

// The read end of a pipe that receives 'W' after a resize and 'R' after a resume.
int TerminalSignalPipe();

}  // namespace korva
