// A value of a file to import judged against a record: the same as the record holds, a change
// the editor could make (then stored), or refused with the reason.
#pragma once

#include <string>

#include "exchange/import_row.h"

namespace korva {

enum class Judgement { kSame, kChanged, kRefused };

// Judges a given cell of a field's column against now, the record as it is. A value that is
// not the same is checked as the editor would take it and, if good, stored into into. For a
// user being added (adding), only the fields the editor asks of a new user may differ from
// what KORVA gives one.
Judgement JudgeCell(const Column& c, const RowCell& cell, const UserRecord& now, bool adding,
                    UserRecord& into, std::string& why);

// True when a derived column's cell holds what the record gives it (case aside); else why.
bool DerivedMatches(const Column& c, const RowCell& cell, const UserRecord& record,
                    std::string& why);

// "mm-dd-yyyy" with a day the month has; "hh:mm:ss" of a 24-hour clock.
bool IsDateForm(std::string_view text);
bool IsTimeForm(std::string_view text);

// The text of a cell without trailing blanks.
std::string_view CellValue(const RowCell& cell);

}  // namespace korva
