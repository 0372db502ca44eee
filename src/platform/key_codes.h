// Keys as the program sees them: a character code, or an extended key (a zero and a scan code).
#pragma once

namespace korva {

// A plain key is its character code 1..255; an extended key is kExtended plus its scan code;
// kNoKey means no key was waiting.
using KeyCode = int;

inline constexpr KeyCode kNoKey = -1;
inline constexpr KeyCode kExtended = 0x100;

constexpr KeyCode Extended(int scan) {
  return kExtended | scan;
}
constexpr bool IsExtended(KeyCode key) {
  return key >= kExtended;
}

inline constexpr KeyCode kKeyBackSpace = 8;
inline constexpr KeyCode kKeyTab = 9;
inline constexpr KeyCode kKeyEnter = 13;
inline constexpr KeyCode kKeyEsc = 27;
inline constexpr KeyCode kKeyShiftTab = Extended(15);
inline constexpr KeyCode kKeyF1 = Extended(59);  // F1..F10 are 59..68
inline constexpr KeyCode kKeyF11 = Extended(133);
inline constexpr KeyCode kKeyF12 = Extended(134);
inline constexpr KeyCode kKeyHome = Extended(71);
inline constexpr KeyCode kKeyUp = Extended(72);
inline constexpr KeyCode kKeyPgUp = Extended(73);
inline constexpr KeyCode kKeyLeft = Extended(75);
inline constexpr KeyCode kKeyRight = Extended(77);
inline constexpr KeyCode kKeyEnd = Extended(79);
inline constexpr KeyCode kKeyDown = Extended(80);
inline constexpr KeyCode kKeyPgDn = Extended(81);
inline constexpr KeyCode kKeyIns = Extended(82);
inline constexpr KeyCode kKeyDel = Extended(83);

// Text pasted into the terminal, as one key: no DOS key has its code, so what does not take a
// paste ignores it; the text comes from Platform::TakePastedText.
inline constexpr KeyCode kKeyPaste = 0x1000;

}  // namespace korva
