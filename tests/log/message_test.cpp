#include "log/message.hpp"

#include "log/log_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quorvin {
namespace {

using testing::logged;

// A held log call writes its line after the call that made it has returned,
// when the texts its message viewed may be gone.
TEST(OwnedMessageTest, AHeldLogCallKeepsItsOwnCopiesOfTheTexts) {
  const std::string before = "before, and longer than a short string";
  const std::string text = logged(Level::Note, 20, [&](const Logging& root) {
    std::string value = before;
    Lazy<int> viewed = heldLog(root, Level::Note, std::string_view(value), Lazy<int>::ready(1));
    Lazy<int> filled = heldLog(root, Level::Note,
                               fill("{} | {} | {}", std::string_view(value), value.c_str(), value),
                               Lazy<int>::ready(2));
    value.assign(before.size(), '#');
    (void)viewed.get();
    (void)filled.get();
  });
  EXPECT_EQ(text,
            "NOTE => " + before + "\nNOTE => " + before + " | " + before + " | " + before + "\n");
}

} // namespace
} // namespace quorvin
