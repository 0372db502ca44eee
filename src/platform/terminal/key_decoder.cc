#include "platform/terminal/key_decoder.h"

#include <cstdlib>
#include <cstring>

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace korva {
namespace {

// Sequences that terminals send whatever their terminfo says.
const std::pair<const char*, KeyCode> kCommonSequences[] = {
    {"\x1b[A", kKeyUp},         {"\x1bOA", kKeyUp},         {"\x1b[B", kKeyDown},
    {"\x1bOB", kKeyDown},       {"\x1b[C", kKeyRight},      {"\x1bOC", kKeyRight},
    {"\x1b[D", kKeyLeft},       {"\x1bOD", kKeyLeft},       {"\x1b[H", kKeyHome},
    {"\x1bOH", kKeyHome},       {"\x1b[1~", kKeyHome},      {"\x1b[7~", kKeyHome},
    {"\x1b[F", kKeyEnd},        {"\x1bOF", kKeyEnd},        {"\x1b[4~", kKeyEnd},
    {"\x1b[8~", kKeyEnd},       {"\x1b[5~", kKeyPgUp},      {"\x1b[6~", kKeyPgDn},
    {"\x1b[2~", kKeyIns},       {"\x1b[3~", kKeyDel},       {"\x1b[Z", kKeyShiftTab},
    {"\x1bOP", Extended(59)},   {"\x1bOQ", Extended(60)},   {"\x1bOR", Extended(61)},
    {"\x1bOS", Extended(62)},   {"\x1b[11~", Extended(59)}, {"\x1b[12~", Extended(60)},
    {"\x1b[13~", Extended(61)}, {"\x1b[14~", Extended(62)}, {"\x1b[[A", Extended(59)},
    {"\x1b[[B", Extended(60)},  {"\x1b[[C", Extended(61)},  {"\x1b[[D", Extended(62)},
    {"\x1b[[E", Extended(63)},  {"\x1b[15~", Extended(63)}, {"\x1b[17~", Extended(64)},
    {"\x1b[18~", Extended(65)}, {"\x1b[19~", Extended(66)}, {"\x1b[20~", Extended(67)},
    {"\x1b[21~", Extended(68)}, {"\x1b[23~", kKeyF11},      {"\x1b[24~", kKeyF12},
};

// The keypad in application mode, which KORVA turns on: the characters its keys stand for. They
// come after the terminal's own sequences, whose names for them (vt100: kf0, kf5 to kf10) are
// not what the keys are labelled.
const std::pair<const char*, KeyCode> kKeypadSequences[] = {
    {"\x1bOp", '0'},
    {"\x1bOq", '1'},
    {"\x1bOr", '2'},
    {"\x1bOs", '3'},
    {"\x1bOt", '4'},
    {"\x1bOu", '5'},
    {"\x1bOv", '6'},
    {"\x1bOw", '7'},
    {"\x1bOx", '8'},
    {"\x1bOy", '9'},
    {"\x1bOn", '.'},
    {"\x1bOk", '+'},
    {"\x1bOm", '-'},
    {"\x1bOj", '*'},
    {"\x1bOo", '/'},
    {"\x1bOM", kKeyEnter},
    // The key in the place of + on a DEC keypad (its comma), as the Linux console and PuTTY send
    // it.
    {"\x1bOl", '+'},
};

// The rxvt family's keypad in application mode, NumLock off: the keys it stands for, as the
// xterm family's keypad gives them. Its 5 is no key.
const std::pair<const char*, KeyCode> kRxvtKeypadSequences[] = {
    {"\x1bOw", kKeyHome},  {"\x1bOx", kKeyUp},  {"\x1bOy", kKeyPgUp}, {"\x1bOt", kKeyLeft},
    {"\x1bOv", kKeyRight}, {"\x1bOq", kKeyEnd}, {"\x1bOr", kKeyDown}, {"\x1bOs", kKeyPgDn},
    {"\x1bOp", kKeyIns},   {"\x1bOn", kKeyDel},
};

constexpr char kPasteStart[] = "\x1b[200~";
constexpr char kPasteEnd[] = "\x1b[201~";
// A paste whose end has not come after this long is over.
constexpr int kPasteGapMs = 500;
// The longest answer to a question sent to the terminal.
constexpr std::size_t kMaxReport = 256;

// Alt and a key: the scan code of the key's place on the keyboard, with or without Shift.
struct AltRow {
  const char* keys;
  const char* shifted;
  int first_scan;
};
const AltRow kAltRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 120},
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
};

// The extended key of Alt and a plain key; kNoKey for a key that has none (Space, Tab,
// BackSpace, control characters, characters beyond ASCII).
KeyCode AltKey(KeyCode key) {
  if (key == kKeyEnter) return Extended(28);
  if (key <= ' ' || key > '~') return kNoKey;
  for (const AltRow& row : kAltRows) {
    for (const char* keys : {row.keys, row.shifted}) {
      const char* at = std::strchr(keys, key);
      if (at) return Extended(row.first_scan + static_cast<int>(at - keys));
    }
  }
  return kNoKey;
}

// Alt and an extended key, as DOS numbers them; kNoKey for one that has none.
const std::pair<KeyCode, int> kAltExtended[] = {
    {kKeyUp, 152},       {kKeyDown, 160},     {kKeyLeft, 155},     {kKeyRight, 157},
    {kKeyHome, 151},     {kKeyEnd, 159},      {kKeyPgUp, 153},     {kKeyPgDn, 161},
    {kKeyIns, 162},      {kKeyDel, 163},      {kKeyShiftTab, 165}, {Extended(59), 104},
    {Extended(60), 105}, {Extended(61), 106}, {Extended(62), 107}, {Extended(63), 108},
    {Extended(64), 109}, {Extended(65), 110}, {Extended(66), 111}, {Extended(67), 112},
    {Extended(68), 113}, {kKeyF11, 139},      {kKeyF12, 140},
};

// The extended key that a table gives key; otherwise when it has none.
KeyCode Lookup(const std::pair<KeyCode, int>* begin, const std::pair<KeyCode, int>* end,
               KeyCode key, KeyCode otherwise) {
  for (const auto* it = begin; it != end; ++it) {
    if (it->first == key) return Extended(it->second);
  }
  return otherwise;
}

// Alt and any key.
KeyCode AltOf(KeyCode key) {
  if (!IsExtended(key)) return key == kNoKey ? kNoKey : AltKey(key);
  return Lookup(std::begin(kAltExtended), std::end(kAltExtended), key, kNoKey);
}

// Ctrl and Shift with an extended key, as DOS numbers them. Ctrl with a key not listed is no
// key; Shift with one not listed (the cursor keys) is the plain key.
const std::pair<KeyCode, int> kCtrlExtended[] = {
    {kKeyLeft, 115},     {kKeyRight, 116},    {kKeyEnd, 117},      {kKeyPgDn, 118},
    {kKeyHome, 119},     {kKeyPgUp, 132},     {kKeyUp, 141},       {kKeyDown, 145},
    {kKeyIns, 146},      {kKeyDel, 147},      {Extended(59), 94},  {Extended(60), 95},
    {Extended(61), 96},  {Extended(62), 97},  {Extended(63), 98},  {Extended(64), 99},
    {Extended(65), 100}, {Extended(66), 101}, {Extended(67), 102}, {Extended(68), 103},
    {kKeyF11, 137},      {kKeyF12, 138},
};
const std::pair<KeyCode, int> kShiftExtended[] = {
    {Extended(59), 84}, {Extended(60), 85}, {Extended(61), 86}, {Extended(62), 87},
    {Extended(63), 88}, {Extended(64), 89}, {Extended(65), 90}, {Extended(66), 91},
    {Extended(67), 92}, {Extended(68), 93}, {kKeyF11, 135},     {kKeyF12, 136},
};

// The modifier bits of xterm's sequences ("ESC [ 1 ; 5 A": 5 - 1).
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;

// A key with modifiers: Alt first, then Ctrl, then Shift, as the DOS keyboard gives them.
KeyCode WithModifiers(KeyCode key, int modifiers) {
  if (modifiers & kAlt) return AltOf(key);
  if (modifiers & kCtrl) {
    if (key == kKeyEnter) return 10;
    return IsExtended(key) ? Lookup(std::begin(kCtrlExtended), std::end(kCtrlExtended), key, kNoKey)
                           : kNoKey;
  }
  if (modifiers & kShift) {
    return Lookup(std::begin(kShiftExtended), std::end(kShiftExtended), key, key);
  }
  return key;
}

constexpr std::size_t kMaxSequence = 16;

bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The plain key's sequences that a sequence with modifiers stands for, and its modifiers:
// xterm's "ESC [ 1 ; 5 A", "ESC [ 5 ; 2 ~", "ESC [ 1 ; 2 P" (F1 is "ESC O P") and "ESC O 5 A";
// rxvt's "ESC [ 5 ^" (Ctrl), "ESC [ 5 $" (Shift), "ESC [ 5 @" (both), "ESC O a" (Ctrl+Up) and
// "ESC [ a" (Shift+Up).
std::vector<std::string> PlainForms(const std::string& seq, int& modifiers) {
  modifiers = 0;
  if (seq.size() < 3) return {};
  const char final = seq.back();
  const std::string body = seq.substr(2, seq.size() - 3);
  if (seq[1] == 'O') {
    if (body.empty() && final >= 'a' && final <= 'd') {
      modifiers = kCtrl;
      return {std::string("\x1bO") + static_cast<char>(final - 'a' + 'A')};
    }
    if (!AllDigits(body)) return {};
    modifiers = std::atoi(body.c_str()) - 1;
    return {std::string("\x1bO") + final};
  }
  if (body.empty() && final >= 'a' && final <= 'd') {
    modifiers = kShift;
    return {std::string("\x1b[") + static_cast<char>(final - 'a' + 'A')};
  }
  if (AllDigits(body) && (final == '^' || final == '$' || final == '@')) {
    modifiers = final == '^' ? kCtrl : final == '$' ? kShift : kCtrl | kShift;
    return {"\x1b[" + body + "~"};
  }
  const std::size_t semi = body.find(';');
  if (semi == std::string::npos || !AllDigits(body.substr(semi + 1))) return {};
  modifiers = std::atoi(body.c_str() + semi + 1) - 1;
  if (final == '~') return {"\x1b[" + body.substr(0, semi) + "~"};
  return {std::string("\x1b[") + final, std::string("\x1bO") + final};
}

}  // namespace

KeyDecoder::KeyDecoder(const std::vector<std::pair<std::string, KeyCode>>& sequences, bool utf8,
                       int escape_delay_ms, bool rxvt_keypad)
    : utf8_(utf8), escape_delay_ms_(escape_delay_ms) {
  for (const auto& [seq, key] : kCommonSequences)
    sequences_[seq] = key;
  for (const auto& [seq, key] : sequences) {
    if (seq.size() > 1 && seq[0] == '\x1b') sequences_[seq] = key;
  }
  for (const auto& [seq, key] : kKeypadSequences)
    sequences_[seq] = key;
  if (rxvt_keypad) {
    sequences_.erase("\x1bOu");
    for (const auto& [seq, key] : kRxvtKeypadSequences)
      sequences_[seq] = key;
  }
}

KeyCode KeyDecoder::Next(ByteSource& source) {
  int byte = source.Get(0);
  switch (byte) {
    case -1:
    case 0:
      return kNoKey;
    case 0x1b:
      return DecodeEscape(source);
    case 0x7f:
    case 0x08:
      return kKeyBackSpace;
    case 0x0a:
    case 0x0d:
      return kKeyEnter;
    default:
      break;
  }
  if (byte < 0x80) return byte;
  if (!utf8_) {
    int code = UnicodeToCp437(static_cast<char32_t>(byte));
    return code < 0 ? kNoKey : code;
  }
  return DecodeUtf8(source, byte);
}

KeyCode KeyDecoder::DecodeEscape(ByteSource& source) {
  int second = source.Get(escape_delay_ms_);
  if (second < 0) return kKeyEsc;
  if (second == 0x1b) {
    const int third = source.Get(escape_delay_ms_);
    if (third == '[' || third == 'O') {
      // Esc before a whole sequence: Alt and that key.
      source.Unget(static_cast<std::uint8_t>(third));
      return AltOf(DecodeEscape(source));
    }
    // Esc, and the start of the next key.
    if (third >= 0) source.Unget(static_cast<std::uint8_t>(third));
    source.Unget(static_cast<std::uint8_t>(second));
    return kKeyEsc;
  }
  if (second == 'P' && expect_report_) return ReadReport(source);
  std::string seq = "\x1b";
  seq += static_cast<char>(second);
  if (second != '[' && second != 'O') {
    // A sequence of the terminal's that starts otherwise (the Linux console's Shift+Tab is Esc
    // Tab), byte by byte while one of them still fits.
    for (;;) {
      auto it = sequences_.lower_bound(seq);
      if (it != sequences_.end() && it->first == seq) return it->second;
      if (it == sequences_.end() || it->first.compare(0, seq.size(), seq) != 0) break;
      const int b = source.Get(escape_delay_ms_);
      if (b < 0) return kNoKey;
      seq += static_cast<char>(b);
    }
    if (seq.size() > 2) return kNoKey;
    // A byte that starts no sequence, sent with the Esc: Alt and that key.
    source.Unget(static_cast<std::uint8_t>(second));
    const KeyCode key = Next(source);
    return IsExtended(key) ? kNoKey : AltOf(key);
  }
  if (second == '[') {
    // Parameters and intermediates, then one final byte (the Linux console's F1..F5 add a '[').
    for (;;) {
      int b = source.Get(escape_delay_ms_);
      if (b < 0) return kNoKey;
      seq += static_cast<char>(b);
      bool linux_function_key = seq.size() == 3 && b == '[';
      if (!linux_function_key && b >= 0x40 && b <= 0x7e) break;
      // rxvt ends a shifted key with '$'.
      if (b == '$' && AllDigits(seq.substr(2, seq.size() - 3))) break;
      if (seq.size() >= kMaxSequence) {
        // Too long for a key: drop the rest of it.
        while ((b = source.Get(escape_delay_ms_)) >= 0x20 && b < 0x40) {
        }
        if (b >= 0 && !(b >= 0x40 && b <= 0x7e)) source.Unget(static_cast<std::uint8_t>(b));
        return kNoKey;
      }
    }
  } else {
    for (;;) {
      int b = source.Get(escape_delay_ms_);
      if (b < 0) return kNoKey;
      seq += static_cast<char>(b);
      if (!(b >= '0' && b <= '9') && b != ';') break;
      if (seq.size() >= kMaxSequence) return kNoKey;
    }
  }
  if (seq == kPasteStart) {
    paste_.clear();
    paste_end_.clear();
    return ContinuePaste(source);
  }
  auto it = sequences_.find(seq);
  if (it != sequences_.end()) return it->second;
  int modifiers;
  for (const std::string& plain : PlainForms(seq, modifiers)) {
    it = sequences_.find(plain);
    if (it != sequences_.end()) return WithModifiers(it->second, modifiers);
  }
  return kNoKey;
}

KeyCode KeyDecoder::ContinuePaste(ByteSource& source) {
  const std::size_t end_size = sizeof kPasteEnd - 1;
  // Until its end, or a gap: a paste whose end never comes does not swallow the keys after it.
  for (;;) {
    const int b = source.Get(kPasteGapMs);
    if (b < 0) break;
    paste_end_ += static_cast<char>(b);
    if (paste_end_.size() > end_size) paste_end_.erase(0, 1);
    if (paste_.size() < kMaxPaste * 4 + end_size) paste_ += static_cast<char>(b);
    if (paste_end_ == kPasteEnd) break;
  }
  if (paste_.size() >= end_size &&
      paste_.compare(paste_.size() - end_size, end_size, kPasteEnd) == 0)
    paste_.resize(paste_.size() - end_size);
  // The text in code page 437, as typed keys come.
  paste_text_.clear();
  for (std::size_t i = 0; i < paste_.size() && paste_text_.size() < kMaxPaste;) {
    const auto lead = static_cast<std::uint8_t>(paste_[i++]);
    char32_t point = lead;
    int more = 0;
    if (utf8_ && lead >= 0x80) {
      if (!Utf8Lead(lead, more, point)) continue;
      int k = 0;
      for (; k < more && i < paste_.size() && (static_cast<std::uint8_t>(paste_[i]) & 0xc0) == 0x80;
           ++k, ++i)
        point = (point << 6) | (static_cast<std::uint8_t>(paste_[i]) & 0x3f);
      if (k < more) continue;
    }
    const int code = point < 0x80 ? static_cast<int>(point) : UnicodeToCp437(point);
    if (code >= 0) paste_text_ += static_cast<char>(code);
  }
  paste_.clear();
  return kKeyPaste;
}

KeyCode KeyDecoder::ReadReport(ByteSource& source) {
  // Up to the string terminator (ESC \ or BEL); an answer cut short is dropped.
  std::string body;
  for (;;) {
    const int b = source.Get(escape_delay_ms_);
    if (b < 0) return kNoKey;
    if (b == 0x07) break;
    if (b == 0x1b) {
      const int next = source.Get(escape_delay_ms_);
      if (next != '\\' && next >= 0) source.Unget(static_cast<std::uint8_t>(next));
      break;
    }
    if (body.size() >= kMaxReport) return kNoKey;
    body += static_cast<char>(b);
  }
  report_ = body;
  expect_report_ = false;
  return kNoKey;
}

KeyCode KeyDecoder::DecodeUtf8(ByteSource& source, int lead) {
  int more;
  char32_t point;
  if (!Utf8Lead(static_cast<std::uint8_t>(lead), more, point)) return kNoKey;  // a stray byte
  for (int i = 0; i < more; ++i) {
    int b = source.Get(escape_delay_ms_);
    if (b < 0) return kNoKey;
    if ((b & 0xc0) != 0x80) {
      source.Unget(static_cast<std::uint8_t>(b));
      return kNoKey;
    }
    point = (point << 6) | (b & 0x3f);
  }
  int code = UnicodeToCp437(point);
  return code < 0 ? kNoKey : code;
}

}  // namespace korva
