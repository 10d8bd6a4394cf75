#include "log/message.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quorvin {
namespace {

// A deferred message is written when its line is, which for a held log call
// is after the call that made it has returned: it must not view into the
// arguments it was given.
TEST(FillTest, KeepsItsOwnCopiesOfTextArguments) {
  std::string value = "before, and longer than a short string";
  const auto message = fill("{} | {} | {}", std::string_view(value), value.c_str(), value);
  value.replace(0, 6, "AFTER!");
  EXPECT_EQ(message(), "before, and longer than a short string | "
                       "before, and longer than a short string | "
                       "before, and longer than a short string");
}

} // namespace
} // namespace quorvin
