#include "platform/terminal/terminal_padding.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

TEST(TerminalPaddingTest, DelaysBecomePadCharactersOrNothing) {
  const PaddingRule none{};                     // speed unknown
  const PaddingRule mandatory{9600, 0, false};  // flow control: only "/" delays are padded
  const PaddingRule every{9600, 0, true};       // no flow control, a line slow enough to pad
  const PaddingRule npc{9600, -1, true};        // no pad character
  const PaddingRule pad_char{9600, 'x', true};  // the entry's own pad character
  struct Case {
    const char* cap;
    PaddingRule rule;
    std::string sent;
  };
  const Case cases[] = {
      {"\x1b[H\x1b[J$<50>", none, "\x1b[H\x1b[J"},
      {"\x1b[H\x1b[J$<50>", mandatory, "\x1b[H\x1b[J"},
      {"\x1b[H\x1b[J$<50/>", mandatory, "\x1b[H\x1b[J" + std::string(53, '\0')},
      {"\x1b[H\x1b[J$<50>", every, "\x1b[H\x1b[J" + std::string(53, '\0')},
      {"\x1b[H\x1b[J$<50/>", npc, "\x1b[H\x1b[J"},
      {"$<2.5*>\x1b[m", pad_char, "xx\x1b[m"},  // tenths, proportional
      {"\x1b[1m$<1/*>", every,
       std::string("\x1b[1m") + std::string(1, '\0')},  // '*' and '/' in either order
      {"\x1b[%i%p1%d;%p2%dH$<5>", none, "\x1b[%i%p1%d;%p2%dH"},
      {"a$<5>b$<10>c", none, "abc"},
      // Not delays: left as they are.
      {"cost $5", every, "cost $5"},
      {"$<>", every, "$<>"},
      {"$<x>", every, "$<x>"},
      {"$<5", every, "$<5"},
      {"$", every, "$"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandPadding(c.cap, c.rule), c.sent) << c.cap;
  }
}

TEST(TerminalPaddingTest, OneCapabilityPadsAtMostItsLimit) {
  const std::string pads(kMaxPadding, '\0');
  struct Case {
    const char* cap;
    PaddingRule rule;
    std::string sent;
  };
  const Case cases[] = {
      // 1000 seconds, mandatory: cut to the limit.
      {"\x1b[H$<1000000/>", {38400, 0, false}, "\x1b[H" + pads},
      {"\x1b[H$<99999999999999999999/>", {921600, 0, false}, "\x1b[H" + pads},
      // The limit is the capability's, not each delay's.
      {"a$<1000/>b$<1000/>c", {38400, 0, false}, "a" + pads + "bc"},
      {"a$<200/>b$<1000/>c",
       {38400, 0, false},
       "a" + std::string(853, '\0') + "b" + std::string(kMaxPadding - 853, '\0') + "c"},
      // Just below it, nothing is cut: 0.3 s at 38400 bits a second.
      {"$<300/>", {38400, 'x', false}, std::string(1280, 'x')},
      {"$<299.9/>", {38400, 'x', false}, std::string(1279, 'x')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandPadding(c.cap, c.rule), c.sent) << c.cap;
}

}  // namespace
}  // namespace korva
