/*
 * Checks the level helpers: the word each level prints, how a depth shifts a level along the order
 * Error, Warn, Note, Info, Debug, Trace, and which levels a verbosity lets through.
 */
#include "log/level.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quorvin {
namespace {

TEST(LevelTest, EachLevelHasItsPrintedWord) {
  const struct {
    Level level;
    const char* word;
  } cases[] = {{Level::Error, "ERROR"},      {Level::Warn, "WARNING"}, {Level::Note, "NOTE"},
               {Level::Info, "INFORMATION"}, {Level::Debug, "DEBUG"},  {Level::Trace, "TRACE"}};
  for (const auto& c : cases)
    EXPECT_EQ(levelWord(c.level), c.word);
}

// With positions Error 0 to Trace 5, Note plus 1 is Info and Trace minus 5 is Error, while sums
// outside 0 to 5, such as Error minus 1 or Trace minus 6, give Trace.
TEST(LevelTest, DepthShiftsTheLevelAndOutOfRangeSumsGiveTrace) {
  // Depths at the ends of the int64 range must also give Trace rather than wrap.
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  constexpr auto least = std::numeric_limits<std::int64_t>::min();
  const struct {
    Level level;
    std::int64_t depth;
    Level expected;
  } cases[] = {
      {Level::Note, 0, Level::Note},     {Level::Error, 0, Level::Error},
      {Level::Note, 1, Level::Info},     {Level::Warn, -1, Level::Error},
      {Level::Error, 4, Level::Debug},   {Level::Error, 5, Level::Trace},
      {Level::Warn, 4, Level::Trace},    {Level::Error, -1, Level::Trace},
      {Level::Trace, -6, Level::Trace},  {Level::Trace, -5, Level::Error},
      {Level::Note, most, Level::Trace}, {Level::Note, least, Level::Trace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << levelWord(c.level) << " at depth " << c.depth);
    EXPECT_EQ(effectiveLevel(c.level, c.depth), c.expected);
  }
}

// A level passes when it is at least as severe as the verbosity: Warn fails under Error, and Info
// fails under Note.
TEST(LevelTest, VerbosityPassesLevelsAtLeastAsSevere) {
  EXPECT_TRUE(passesVerbosity(Level::Error, Level::Error));
  EXPECT_FALSE(passesVerbosity(Level::Warn, Level::Error));
  EXPECT_TRUE(passesVerbosity(Level::Note, Level::Note));
  EXPECT_FALSE(passesVerbosity(Level::Info, Level::Note));
  EXPECT_TRUE(passesVerbosity(Level::Trace, Level::Trace));
}

} // namespace
} // namespace quorvin
