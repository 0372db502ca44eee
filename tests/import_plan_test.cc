// The list of rows an import writes: every row read back as it was added, in memory and past
// the limit where it goes to a file, at a few bytes a row.
#include <gtest/gtest.h>

#include <random>

#include "exchange/import_plan.h"
#include "platform/error_sink.h"

namespace korva {
namespace {

bool Same(const PlannedRow& a, const PlannedRow& b) {
  return a.offset == b.offset && a.line == b.line && a.row == b.row && a.columns == b.columns &&
         a.moved == b.moved && a.user == b.user;
}

TEST(ImportPlan, ReadsBackEveryRowInMemoryAndBeyondItsLimit) {
  for (const long count : {0L, 1L, 1000L, 400000L}) {
    SCOPED_TRACE(count);
    std::mt19937_64 random(static_cast<std::uint64_t>(count));
    std::vector<PlannedRow> rows;
    PlannedRow next;
    ErrorSink errors;
    ImportPlan plan(errors);
    for (long i = 0; i < count; ++i) {
      next.offset += 1 + static_cast<std::int64_t>(random() % 400);
      next.line += 1 + static_cast<long>(random() % 3);
      next.row += 1;
      next.columns = static_cast<std::uint32_t>(random() & 0xffffff);
      next.moved = static_cast<RecordNumber>(random() % 41) - 20;
      next.user.reset();
      if (i % 7 == 0) next.user = random();
      rows.push_back(next);
      plan.Add(next);
    }
    EXPECT_EQ(plan.size(), count);
    if (count == 400000) {
      EXPECT_GT(plan.bytes(), ImportPlan::kMemoryLimit);  // so part of it is in the file
      EXPECT_LT(plan.bytes(), static_cast<std::size_t>(count) * 12);
    }
    for (int pass = 0; pass < 2; ++pass) {
      plan.StartReading();
      PlannedRow row;
      for (const PlannedRow& expected : rows) {
        ASSERT_TRUE(plan.Next(row));
        ASSERT_TRUE(Same(row, expected)) << "row " << expected.row;
      }
      EXPECT_FALSE(plan.Next(row));
    }
  }
}

}  // namespace
}  // namespace korva
