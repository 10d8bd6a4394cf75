// Reading whole files in the locale's encoding.
#include "platform/fatal_error.hpp"
#include "platform/text_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace quorvin {
namespace {

std::string decodeError(std::string bytes, const char* codeset) {
  try {
    (void)decodeText(std::move(bytes), codeset, "config.txt");
  } catch (const FatalError& error) {
    return error.what();
  }
  return "no error";
}

TEST(DecodeText, KeepsValidUtf8AndConvertsOtherCodesets) {
  EXPECT_EQ(decodeText("caf\xc3\xa9 \xe3\x80\x80", "UTF-8", "f"), "caf\xc3\xa9 \xe3\x80\x80");
  EXPECT_EQ(decodeText("caf\xe9\n", "ISO-8859-1", "f"), "caf\xc3\xa9\n");
  EXPECT_EQ(decodeText(std::string("a\0b", 3), "UTF-8", "f"), std::string("a\0b", 3));
  EXPECT_EQ(decodeText("", "ANSI_X3.4-1968", "f"), "");
}

TEST(DecodeText, NamesThePathAndWhereTheInvalidSequenceStarts) {
  struct Case {
    std::string bytes;
    const char* codeset;
    std::size_t offset;
  };
  const Case cases[] = {
      {"ab\xff", "UTF-8", 2},           {"abc\xc3", "UTF-8", 3}, // cut off by the end
      {"\xed\xa0\x80", "UTF-8", 0},                              // a surrogate
      {"x\xc0\xaf", "UTF-8", 1},                                 // an overlong form
      {"caf\xe9", "ANSI_X3.4-1968", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeError(c.bytes, c.codeset),
              "config.txt: hGetContents: invalid argument (cannot decode byte sequence starting at "
              "byte offset " +
                  std::to_string(c.offset) + ")")
        << c.bytes;
  }
}

TEST(IoErrorKind, DescribesTheCommonErrors) {
  EXPECT_EQ(ioErrorKind(ENOENT), "does not exist");
  EXPECT_EQ(ioErrorKind(EACCES), "permission denied");
  EXPECT_EQ(ioErrorKind(EISDIR), "inappropriate type");
  EXPECT_EQ(ioErrorKind(EPROTO), "failed");
}

TEST(ReadTextFile, MissingFileIsFatal) {
  try {
    (void)readTextFile("/nonexistent/config.txt");
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_STREQ(error.what(),
                 "/nonexistent/config.txt: openFile: does not exist (No such file or directory)");
  }
}

} // namespace
} // namespace quorvin
