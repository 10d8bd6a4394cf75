// Reading whole files in the locale's encoding.
#include "core/interrupt.hpp"
#include "platform/fatal_error.hpp"
#include "platform/text_file.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quorvin {
namespace {

constexpr std::size_t block = 65536; // the bytes decoded between two checks for an interrupt

std::string decodeError(std::string bytes, const char* codeset) {
  try {
    (void)decodeText(std::move(bytes), codeset, "config.txt");
  } catch (const FatalError& error) {
    return error.what();
  }
  return "no error";
}

std::string invalidAt(const char* codeset, std::size_t offset) {
  return std::string("config.txt: cannot decode the file from the locale's encoding ") + codeset +
         ": invalid byte sequence at byte offset " + std::to_string(offset);
}

TEST(DecodeText, KeepsValidUtf8AndConvertsOtherCodesets) {
  const std::string straddling = std::string(block - 1, 'a') + "\xE3\x81\x82"; // U+3042
  const struct {
    const char* codeset;
    std::string bytes;
    std::string decoded;
  } cases[] = {
      {"UTF-8", "caf\xc3\xa9 \xe3\x80\x80", "caf\xc3\xa9 \xe3\x80\x80"},
      {"UTF-8", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"UTF-8", straddling, straddling},
      {"ISO-8859-1", "caf\xe9\n", "caf\xc3\xa9\n"},
      {"ISO-8859-1", std::string(3 * block, '\xe9'),
       [] {
         std::string twice;
         for (std::size_t i = 0; i < 3 * block; ++i)
           twice += "\xc3\xa9";
         return twice;
       }()},
      {"EUC-JP", std::string(block - 1, 'a') + "\xA4\xA2", straddling},
      {"ANSI_X3.4-1968", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(decodeText(c.bytes, c.codeset, "f") == c.decoded)
        << c.codeset << " " << c.bytes.substr(0, 40);
}

TEST(DecodeText, NamesThePathTheEncodingAndWhereTheInvalidSequenceStarts) {
  const std::string ascii(block - 2, 'a'); // puts what follows at the end of a block
  const struct {
    const char* codeset;
    std::string bytes;
    std::size_t offset;
  } cases[] = {
      {"UTF-8", "ab\xff", 2},
      {"UTF-8", "abc\x80", 3},                  // a stray continuation byte
      {"UTF-8", "abc\xc3", 3},                  // cut off by the end
      {"UTF-8", "ab\xe2\x82", 2},               // cut off by the end
      {"UTF-8", "\xc3\x41", 0},                 // a lead byte without its continuation
      {"UTF-8", "x\xc0\xaf", 1},                // overlong forms
      {"UTF-8", "x\xe0\x80\xaf", 1},            //
      {"UTF-8", "x\xf0\x80\x80\xaf", 1},        //
      {"UTF-8", "\xed\xa0\x80", 0},             // a surrogate
      {"UTF-8", "ok \xf4\x90\x80\x80", 3},      // past U+10FFFF
      {"UTF-8", "ok \xf8\x88\x80\x80\x80", 3},  // a five-byte form
      {"UTF-8", "\xfc\x84\x80\x80\x80\x80", 0}, // a six-byte form
      {"UTF-8", ascii + "\xf4\x90\x80\x80", block - 2},
      {"UTF-8", ascii + "a\xe3\x81" + "a", block - 1}, // a block's end cuts a broken sequence
      {"UTF-8", ascii + "\xe3\x81\x82\xff", block + 1},
      {"utf8", "ab\xff", 2},
      {"ANSI_X3.4-1968", "caf\xe9", 3},
      {"EUC-JP", std::string(2 * block, 'a') + "\xA4", 2 * block}, // cut off by the end
  };
  for (const auto& c : cases)
    EXPECT_EQ(decodeError(c.bytes, c.codeset), invalidAt(c.codeset, c.offset))
        << ::testing::PrintToString(c.bytes.substr(0, 40));
  EXPECT_EQ(decodeError("a", "NO-SUCH-CODESET"),
            "config.txt: cannot decode the file from the locale's encoding NO-SUCH-CODESET: the "
            "system has no conversion from it");
}

// A thread stack as small as `ulimit -s 64` gives a program's main thread.
TEST(DecodeText, RunsOnASmallStack) {
  static const std::string text(4 * block, 'a');
  static std::atomic<int> decoded{0};
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 64 * 1024), 0);
  pthread_t thread;
  auto decode = [](void*) -> void* {
    for (const char* codeset : {"UTF-8", "ISO-8859-1"})
      if (decodeText(text, codeset, "f").size() == text.size()) ++decoded;
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, decode, nullptr), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(decoded, 2);
}

TEST(IoErrorKind, DescribesTheCommonErrors) {
  EXPECT_EQ(ioErrorKind(ENOENT), "does not exist");
  EXPECT_EQ(ioErrorKind(EACCES), "permission denied");
  EXPECT_EQ(ioErrorKind(EISDIR), "inappropriate type");
  EXPECT_EQ(ioErrorKind(EPROTO), "failed");
}

TEST(ReadTextFile, FailuresToOpenOrReadAreFatal) {
  const struct {
    const char* path;
    const char* report;
  } cases[] = {
      {"/nonexistent/config.txt",
       "/nonexistent/config.txt: openFile: does not exist (No such file or directory)"},
      // Its first page is not mapped: the read fails.
      {"/proc/self/mem",
       "/proc/self/mem: cannot read the file: hardware fault (Input/output error)"},
  };
  for (const auto& c : cases) {
    try {
      (void)readTextFile(c.path);
      ADD_FAILURE() << c.path << ": no error";
    } catch (const FatalError& error) {
      EXPECT_STREQ(error.what(), c.report);
    }
  }
}

/// The program's SIGINT handler, installed so that blocking calls return on
/// the signal, and removed again afterwards.
class Interrupts : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &saved_), 0);
    installInterruptHandler();
    struct sigaction action {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &action), 0);
    action.sa_flags &= ~SA_RESTART;
    ASSERT_EQ(::sigaction(SIGINT, &action, nullptr), 0);
  }
  void TearDown() override {
    try {
      checkInterrupt(); // a request that nothing took must not reach the next test
    } catch (const Interrupted&) {
    }
    ::sigaction(SIGINT, &saved_, nullptr);
  }

private:
  struct sigaction saved_ {};
};

TEST_F(Interrupts, DecodingChecksForThem) {
  for (const char* codeset : {"UTF-8", "ISO-8859-1"}) {
    std::raise(SIGINT);
    EXPECT_THROW((void)decodeText(std::string(block, 'a'), codeset, "f"), Interrupted) << codeset;
  }
}

/// The state letter of a thread of this process, 'S' while it sleeps in a call.
char threadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// A FIFO without a writer blocks the open, one whose writer stays silent the
// read; a keyboard interrupt ends both.
TEST_F(Interrupts, EndBlockedOpenAndRead) {
  for (const bool writer : {false, true}) {
    SCOPED_TRACE(writer ? "blocked in read" : "blocked in open");
    char pattern[] = "/tmp/quorvin-fifo-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string fifo = std::string(pattern) + "/config.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A descriptor open for reading and writing makes the FIFO have a writer.
    const int writerFd = writer ? ::open(fifo.c_str(), O_RDWR) : -1;

    enum Outcome { running, interrupted, returned, failed };
    std::atomic<Outcome> outcome{running};
    std::atomic<pid_t> tid{0};
    std::thread reader([&] {
      tid = ::gettid();
      try {
        (void)readTextFile(fifo);
        outcome = returned;
      } catch (const Interrupted&) {
        outcome = interrupted;
      } catch (const FatalError&) {
        outcome = failed;
      }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((tid == 0 || threadState(tid) != 'S') && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::pthread_kill(reader.native_handle(), SIGINT);
    while (outcome == running && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (outcome == running && !writer) {
      // Still blocked in the open: give it a writer that leaves at once.
      ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    if (writer) ::close(writerFd); // ends a read that is still blocked
    reader.join();
    EXPECT_EQ(outcome, interrupted);
    std::filesystem::remove_all(pattern);
  }
}

} // namespace
} // namespace quorvin
