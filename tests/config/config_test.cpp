// The configuration record: the timing of the duplicate
// warnings, and slots whose stores run when first read.
#include "config/config.hpp"
#include "log/log.hpp"
#include "support/memory_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvin {
namespace {

class DuplicateWarn : public ::testing::Test {
protected:
  template <class Body> void inScope(Body&& body) {
    withLogging(output, Level::Note, 20, [&](const Logging& root) {
      withLogScope(root, 0, std::string("genesInitial option"), body);
    });
  }
  MemoryOutput output;
};

TEST_F(DuplicateWarn, WarnsForEachRepeatedGeneWhenItIsFirstRead) {
  inScope([&](const Logging& scope) {
    GeneList genes = duplicateWarn(scope, {"A", "B", "A", "C", "B", "A"});
    ASSERT_EQ(genes.size(), 3u);
    EXPECT_EQ(output.text(), "");
    EXPECT_EQ(genes[1].get(), "B");
    EXPECT_EQ(genes[2].get(), "C");
    EXPECT_EQ(genes[0].get(), "A");
    EXPECT_EQ(genes[0].get(), "A");
  });
  EXPECT_EQ(output.text(), "WARNING: genesInitial option => duplicate value \"B\"\n"
                           "WARNING: genesInitial option => duplicate value \"A\"\n");
}

TEST_F(DuplicateWarn, UnreadListWritesNothing) {
  inScope([&](const Logging& scope) { (void)duplicateWarn(scope, {"A", "A"}); });
  EXPECT_EQ(output.text(), "");
}

TEST(Slot, StoresRunOldestFirstWhenFirstRead) {
  std::vector<int> order;
  ConfigM m = emptyConfigM;
  for (int i = 1; i <= 3; ++i) {
    m = stepsCutoffSlot.update(m, [&order, i](const std::optional<std::int64_t>& old) {
      order.push_back(i);
      return std::optional<std::int64_t>(old.value_or(0) * 10 + i);
    });
  }
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(m.stepsCutoff.read(), 123);
  EXPECT_EQ(m.stepsCutoff.read(), 123);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(m.drug.read().has_value());
}

TEST(Slot, LongChainsNeitherRecurseWhenReadNorWhenReleased) {
  constexpr int stores = 1'000'000;
  {
    ConfigM m = emptyConfigM;
    for (int i = 0; i < stores; ++i)
      m = stepsCutoffSlot.update(
          m, [](const auto& old) { return std::optional<std::int64_t>(old.value_or(0) + 1); });
    EXPECT_EQ(m.stepsCutoff.read(), stores);
  }
  {
    ConfigM unread = emptyConfigM;
    for (int i = 0; i < stores; ++i)
      unread = drugSlot.update(unread, [](const auto&) { return std::optional<std::string>("x"); });
  }
}

TEST(Config, UnsetFieldReportsItsLocation) {
  Config config = defaultConfig();
  try {
    (void)config.genes.get();
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(),
                 "no config value defined for \"genes\"\n"
                 "CallStack (from HasCallStack):\n"
                 "  error, called at src/Quorvin/Config:216:39 in main:Quorvin.Config");
  }
}

} // namespace
} // namespace quorvin
