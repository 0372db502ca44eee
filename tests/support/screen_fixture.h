// A run's state on the virtual platform over a small board, for tests of single screens.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "data/korva.h"
#include "support/scratch_board.h"

namespace korva::testing {

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() {
    board_.WriteUserLog({MakeUser("JOHN", "DOE", 1440, 999), MakeUser("MARY", "ROE")});
    k_.log.Open();
  }

  // The text of cells row, col .. col + length - 1.
  std::string Text(int row, int col, int length) const {
    return k_.screen.RowText(row).substr(col - 1, length);
  }
  std::uint8_t Attr(int row, int col) const { return k_.screen.At(row, col).attr; }

  ScratchBoard board_;
  VirtualPlatform platform_{board_.path()};
  Korva k_{platform_};
};

}  // namespace korva::testing
