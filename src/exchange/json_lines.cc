/*
 * Writes stored text as JSON strings and reads rows back from lines of JSON. Next finds a line
 * with something on it and hands it to ReadObject, which reads each key with ReadString, finds its
 * column and lets ReadValue fill the cell. A syntax fault is reported through Fail, whose false
 * travels back up to Next and ends the work on that line. An unknown or repeated key sets bad_row_
 * instead and reading goes on, so later faults of the line are reported too. Next drops a row with
 * either kind of fault and tries the following line.
 */
#include "exchange/json_lines.h"

#include "exchange/exchange_text.h"
#include "platform/text/cp437.h"

namespace korva {
namespace {

// The newline is left out on purpose: it ends the row, so an object spread over two lines is a
// fault.
bool IsBlank(int c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// JSON's number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view t) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
      ++i;
    return i > start;
  };
  if (i < t.size() && t[i] == '-') ++i;
  // A leading zero must stand alone: 012 stops after the 0, and the final length check refuses it.
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void AppendJsonText(std::string& out, std::span<const std::uint8_t> codes) {
  // Every code's character is printable: only the quote and the backslash are escaped.
  out += '"';
  for (std::uint8_t c : codes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      // Codes below 32 and from 127 up take the form that IsExportedText compares with on import,
      // so exported text comes back as unchanged.
      out += ExchangeCharacter(c);
    }
  }
  out += '"';
}

void JsonLinesReader::SkipBlanks() {
  while (IsBlank(in_.Peek()))
    Get();
}

bool JsonLinesReader::Fail(const std::string& message) {
  // column_ counts the bytes already read, so after 5 of them the fault is shown at byte 6, the
  // next one.
  report_({line_, "byte " + std::to_string(column_ + 1), message});
  return false;
}

bool JsonLinesReader::Expect(char c, const char* what) {
  SkipBlanks();
  if (in_.Peek() != c) return Fail(std::string("expected ") + what);
  Get();
  return true;
}

bool JsonLinesReader::ReadString(std::string& out, bool& too_long) {
  out.clear();
  too_long = false;
  auto add = [&](std::string_view bytes) {
    // A piece goes in whole or not at all, so the UTF-8 bytes of one escape are not split. Reading
    // continues past the limit, because the closing quote must still be found.
    if (out.size() + bytes.size() <= kMaxCellBytes) {
      out += bytes;
    } else {
      too_long = true;
    }
  };
  Get();  // the opening quote
  for (;;) {
    const std::string_view run =
        in_.TakeRun([](unsigned char b) { return b == '"' || b == '\\' || b < 0x20; });
    // TakeRun goes around this class's Get, so the count has to be brought up to date by hand.
    column_ += static_cast<long>(run.size());
    add(run);
    int c = in_.Peek();
    // The newline is left unread, so that Next, skipping the rest of the line, stops at this
    // line's end and does not swallow the following one.
    if (c == ByteStream::kEnd || c == '\n') return Fail("the string is not closed on its line");
    Get();
    if (c == '"') return true;
    if (c < 0x20) return Fail("a control character inside a string (write it as \\u escape)");
    // An ordinary byte can stand here when the run ended before a quote, backslash or control
    // byte, so it is added singly.
    if (c != '\\') {
      const char byte = static_cast<char>(c);
      add(std::string_view(&byte, 1));
      continue;
    }
    c = Get();
    char simple = 0;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        simple = static_cast<char>(c);
        break;
      case 'b':
        simple = '\b';
        break;
      case 'f':
        simple = '\f';
        break;
      case 'n':
        simple = '\n';
        break;
      case 'r':
        simple = '\r';
        break;
      case 't':
        simple = '\t';
        break;
      case 'u':
        break;
      default:
        return Fail("an unknown escape in a string");
    }
    if (simple) {
      add(std::string_view(&simple, 1));
      continue;
    }
    auto hex4 = [&](char32_t& unit) {
      unit = 0;
      for (int i = 0; i < 4; ++i) {
        // Peeking first leaves a wrong character unread, which matters when it is the newline.
        const int d = HexDigit(in_.Peek());
        if (d < 0) return false;
        Get();
        unit = unit * 16 + static_cast<char32_t>(d);
      }
      return true;
    };
    char32_t point;
    if (!hex4(point)) return Fail("\\u needs four hexadecimal digits");
    if (point >= 0xD800 && point <= 0xDBFF) {
      char32_t low = 0;
      if (in_.Peek() != '\\') return Fail("a lone surrogate in a \\u escape");
      Get();
      if (in_.Peek() != 'u') return Fail("a lone surrogate in a \\u escape");
      Get();
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) {
        return Fail("a lone surrogate in a \\u escape");
      }
      point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
    } else if (point >= 0xDC00 && point <= 0xDFFF) {
      return Fail("a lone surrogate in a \\u escape");
    }
    std::string bytes;
    AppendUtf8(bytes, point);
    add(bytes);
  }
}

bool JsonLinesReader::ReadValue(RowCell& cell) {
  SkipBlanks();
  // The cell may hold values from an earlier row, so its state is reset before reading; given is
  // left to ReadObject.
  cell.line = line_;
  cell.position = 0;
  cell.null = false;
  cell.too_long = false;
  const int c = in_.Peek();
  if (c == '"') return ReadString(cell.text, cell.too_long);
  if (c == '{' || c == '[') return Fail("a value must be a string, a number or null");
  // A number or null: its text, judged with the column.
  const long start = column_;
  cell.text.clear();
  // A value longer than kMaxCellBytes is cut here. If the cut part still passes as a number,
  // ReadObject fails on the byte that follows it.
  for (int d = in_.Peek(); d != ByteStream::kEnd && d != ',' && d != '}' && d != '\n' &&
                           !IsBlank(d) && cell.text.size() < kMaxCellBytes;
       d = in_.Peek()) {
    cell.text += static_cast<char>(Get());
  }
  if (cell.text.empty()) return Fail("expected a value");
  // Only the bare word counts: "null" in quotes was read as text above.
  if (cell.text == "null") {
    cell.null = true;
    cell.text.clear();
    return true;
  }
  if (cell.text == "true" || cell.text == "false") {
    column_ = start;  // a fault is shown where the value begins
    return Fail("a value must be a string, a number or null, not " + cell.text);
  }
  // This checks JSON's grammar alone: 1e3 passes here, and JudgeNumber refuses it later as not
  // whole.
  if (!IsJsonNumber(cell.text)) {
    column_ = start;
    return Fail("\"" + cell.text + "\" is no JSON value: a text goes in double quotes");
  }
  return true;
}

bool JsonLinesReader::ReadObject(Row& row) {
  Get();  // {
  next_column_ = 0;
  SkipBlanks();
  // An empty object is good syntax; Next then reports that it has no Record.
  if (in_.Peek() == '}') {
    Get();
    return true;
  }
  for (;;) {
    SkipBlanks();
    if (in_.Peek() != '"') return Fail("expected a key in double quotes");
    bool too_long = false;
    if (!ReadString(key_, too_long)) return false;
    if (!Expect(':', "':' after the key")) return false;
    const auto& columns = Columns();
    // Keys in column order, each following the last, are matched with one comparison, and others
    // go through ColumnIndex. An unknown key gives -1, which sets the next guess back to column 0.
    const int column =
        next_column_ < kColumnCount && columns[static_cast<std::size_t>(next_column_)].name == key_
            ? next_column_
            : ColumnIndex(key_);
    next_column_ = column + 1;
    // The value of an unknown column must still be read to reach the next key, so it goes to a
    // cell that is thrown away.
    RowCell scratch;
    RowCell& cell = column < 0 ? scratch : row.cells[static_cast<std::size_t>(column)];
    if (column < 0) {
      report_({line_, key_, "unknown column"});
      bad_row_ = true;
    } else if (cell.given) {
      report_({line_, key_, "appears twice in the object"});
      bad_row_ = true;
    }
    if (!ReadValue(cell)) return false;
    cell.given = !cell.null;
    if (cell.null) cell.given = column == kRecordColumn;  // a null Record adds a user
    SkipBlanks();
    const int next = in_.Peek();
    // After a comma the loop demands another key, so {"Record":1,} is refused.
    if (next == ',') {
      Get();
      continue;
    }
    if (next == '}') {
      Get();
      return true;
    }
    return Fail("expected ',' or '}'");
  }
}

bool JsonLinesReader::Next(Row& row) {
  for (;;) {
    SkipBlanks();
    if (in_.Peek() == ByteStream::kEnd) return false;
    if (in_.Peek() == '\n') {
      Get();
      continue;
    }
    line_ = in_.line();
    const std::int64_t offset = in_.offset();
    column_ = 0;
    bad_row_ = false;
    // Clearing given is enough to empty the row, but old text stays in the cells, so a reader of
    // the row must test given first.
    for (RowCell& cell : row.cells)
      cell.given = false;
    bool good = false;
    if (in_.Peek() != '{') {
      Fail("a line must hold one JSON object");
    } else if (ReadObject(row)) {
      SkipBlanks();
      good = in_.Peek() == '\n' || in_.Peek() == ByteStream::kEnd ||
             Fail("text after the object on its line");
    }
    // The rest of the line.
    while (in_.Peek() != '\n' && in_.Peek() != ByteStream::kEnd)
      Get();
    if (in_.Peek() == '\n') Get();
    // A faulty line is passed over and not answered with false, which would tell the caller that
    // the input has ended.
    if (!good || bad_row_) continue;
    if (!row.cells[kRecordColumn].given) {
      report_({line_, "", "the object has no Record"});
      continue;
    }
    row.line = line_;
    row.offset = offset;
    return true;
  }
}

}  // namespace korva
