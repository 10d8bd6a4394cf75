/*
 * Tests the log output path from UTF-8 text to bytes on a descriptor. CodesetConverter appends to
 * the caller's string and puts '?' for each character the target codeset lacks and for each byte
 * that starts no valid UTF-8 sequence. FdOutput converts each line, head and message together, and
 * sends it as a single write, waiting out a full pipe whether blocking or not. A SIGINT during
 * that wait surfaces as Interrupted, and other write or flush failures as OutputError.
 * MemoryOutput keeps lines in memory and can be told to fail a set number of writes or flushes.
 */
#include "log/output.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/interrupt.hpp"
#include "platform/codeset.hpp"
#include "support/child_process.hpp"
#include "support/memory_output.hpp"

namespace quorvin {
namespace {

TEST(CodesetConverterTest, ConvertsUtf8AndReplacesWhatTheCodesetLacks) {
  const struct {
    const char* codeset;
    std::string input;
    std::string expected;
  } cases[] = {
      {"UTF-8", "caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"utf8", "\xff kept as is", "\xff kept as is"},
      {"ISO-8859-1", "plain ASCII", "plain ASCII"},
      {"ISO-8859-1", "caf\xc3\xa9", "caf\xe9"},
      {"ISO-8859-1", "\xe2\x82\xac 5", "? 5"},     // the euro sign is not in Latin-1
      {"ISO-8859-1", "a\xf0\x9f\x98\x80z", "a?z"}, // a four-byte character
      {"ISO-8859-1", "a\xff\xc3\xa9", "a?\xe9"},   // a byte that is not UTF-8
      {"ISO-8859-1", "end\xc3", "end?"},           // a cut sequence at the end
      // Each byte that starts no valid sequence is replaced on its own, also
      // where iconv would take it for UTF-8.
      {"ISO-8859-1", "a\xf4\x90\x80\x80z", "a????z"},
      {"ISO-8859-1", "\xf8\x88\x80\x80\x80\xc3\xa9", "?????\xe9"},
      {"ISO-8859-1", "\xe0\x80\xaf|\xc3\x41", "???|?A"},
      {"ISO-8859-15", "\xe2\x82\xac", "\xa4"},     // but it is in Latin-9
      {"ANSI_X3.4-1968", "na\xc3\xafve", "na?ve"}, // the C locale's codeset
      {"ISO-8859-1", "", ""},
  };
  for (const auto& c : cases) {
    // Names the codeset and the escaped input, so a failing case can be told apart from the
    // others.
    SCOPED_TRACE(::testing::Message() << c.codeset << " " << ::testing::PrintToString(c.input));
    CodesetConverter converter(c.codeset);
    // Starting from a non-empty string shows that convert appends rather than replaces.
    std::string out = "kept:";
    converter.convert(c.input, out);
    EXPECT_EQ(out, "kept:" + c.expected) << "appends to what is there";
  }
}

TEST(CodesetConverterTest, ConvertsLongTextsAndAnUnknownCodesetIsRefused) {
  CodesetConverter latin1("ISO-8859-1");
  std::string input;
  std::string expected;
  // Each round is 5 input bytes: é becomes 0xE9 and the euro sign becomes '?'. So 25000 bytes in
  // give 10000 bytes out.
  for (int i = 0; i < 5000; ++i) {
    input += "\xc3\xa9\xe2\x82\xac";
    expected += "\xe9?";
  }
  std::string out;
  latin1.convert(input, out);
  EXPECT_EQ(out, expected);
  EXPECT_THROW(CodesetConverter("NO-SUCH-CODESET"), std::invalid_argument);
}

/// A descriptor pair whose reads return exactly one write each.
struct RecordPipe {
  int fds[2] = {-1, -1};
  // SOCK_SEQPACKET keeps message boundaries, so each recv returns what one send wrote. That lets
  // the tests check that a line was one write.
  RecordPipe() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0); }
  ~RecordPipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  std::string readRecord() const {
    char buffer[4096];
    // With MSG_DONTWAIT an empty queue gives -1 at once, reported as "<nothing>", so a held-back
    // or extra record shows up.
    const ssize_t got = ::recv(fds[0], buffer, sizeof buffer, MSG_DONTWAIT);
    return got < 0 ? std::string("<nothing>") : std::string(buffer, static_cast<std::size_t>(got));
  }
};

TEST(FdOutputTest, EachLineIsOneWriteAndArrivesAtOnce) {
  RecordPipe pipe;
  FdOutput output(pipe.fds[1], "UTF-8");
  output.writeLine("NOTE: a => ", "first");
  EXPECT_EQ(pipe.readRecord(), "NOTE: a => first\n") << "no line is held back";
  output.writeLine("NOTE => ", "");
  output.writeLine("", "caf\xc3\xa9");
  EXPECT_EQ(pipe.readRecord(), "NOTE => \n");
  EXPECT_EQ(pipe.readRecord(), "caf\xc3\xa9\n");
  EXPECT_EQ(pipe.readRecord(), "<nothing>");
}

TEST(FdOutputTest, ConvertsEachLineToItsCodesetInOneWrite) {
  RecordPipe pipe;
  FdOutput output(pipe.fds[1], "ISO-8859-1");
  // The head is converted as well as the message: é in the head becomes 0xE9 and the euro sign
  // becomes '?'.
  output.writeLine("WARNING: caf\xc3\xa9 => ", "5 \xe2\x82\xac");
  EXPECT_EQ(pipe.readRecord(), "WARNING: caf\xe9 => 5 ?\n");
  EXPECT_EQ(pipe.readRecord(), "<nothing>");
}

TEST(FdOutputTest, WritesALineLongerThanAPipeHoldsWhole) {
  // A non-blocking pipe, as some parents hand down, is waited for in the same way.
  for (const bool nonBlocking : {false, true}) {
    SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // With O_NONBLOCK a full pipe makes write fail with EAGAIN, and FdOutput must wait and retry
    // rather than fail.
    if (nonBlocking) ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string message(1 << 20, 'x'); // the pipe takes it in several short writes
    std::string received;
    // Drains until end of file, which comes only once fds[1] is closed below.
    std::thread reader([&] {
      char buffer[65536];
      for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<std::size_t>(got));
    });
    {
      // The scope ends the FdOutput before its descriptor is closed.
      FdOutput output(fds[1], "UTF-8");
      try {
        output.writeLine("head ", message);
        output.flush();
      } catch (const OutputError& error) {
        ADD_FAILURE() << error.what();
      }
    }
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    // Comparing with == avoids printing a megabyte on failure; only the size is shown.
    EXPECT_TRUE(received == "head " + message + "\n") << received.size() << " bytes received";
  }
}

TEST(FdOutputTest, AWriteBlockedOnAFullPipeStopsOnTheInterrupt) {
  for (const bool nonBlocking : {false, true}) {
    SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
    const auto outcome = testing::inChildProcess([nonBlocking] {
      installInterruptHandler();
      int fds[2];
      if (::pipe(fds) != 0) return std::string("no pipe");
      // Fill the pipe, which nobody reads, so that the next write blocks or,
      // non-blocking, finds it full.
      ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
      const std::string block(4096, 'x');
      // Ends when write returns -1 with EAGAIN, leaving no room in the pipe.
      while (::write(fds[1], block.data(), block.size()) > 0) {
      }
      // Clearing the flags makes the descriptor blocking again, so writeLine sleeps inside write
      // instead of seeing EAGAIN.
      if (!nonBlocking) ::fcntl(fds[1], F_SETFL, 0);
      FdOutput output(fds[1], "UTF-8");
      std::thread sender = testing::interruptLater(std::chrono::milliseconds(50));
      std::string report;
      try {
        output.writeLine("NOTE => ", "blocked");
        report = "written";
      } catch (const Interrupted&) {
        report = "Interrupted";
      } catch (const OutputError& error) {
        report = error.what();
      }
      sender.join();
      return report;
    });
    // Both modes must end in Interrupted, not "written" and not an OutputError.
    EXPECT_EQ(outcome.report, "Interrupted");
  }
}

TEST(FdOutputTest, AppendsToAFile) {
  char path[] = "/tmp/quorvin-log-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  {
    FdOutput output(fd, "ISO-8859-1");
    output.writeLine("NOTE => ", "\xc3\xa9t\xc3\xa9");
    output.writeLine("NOTE => ", "two");
  }
  // 64 bytes is more than the 24 expected: two lines of 12 bytes after conversion.
  std::string content(64, '\0');
  // pread from offset 0 reads from the start, whatever position the appends left.
  const ssize_t got = ::pread(fd, content.data(), content.size(), 0);
  ASSERT_GE(got, 0);
  content.resize(static_cast<std::size_t>(got));
  EXPECT_EQ(content, "NOTE => \xe9t\xe9\nNOTE => two\n");
  ::close(fd);
  ::unlink(path);
}

TEST(FdOutputTest, FailuresOfAClosedOrReadOnlyDescriptorAreOutputErrors) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // A pipe's read end refuses writes, so each call fails.
  FdOutput readEnd(fds[0], "UTF-8");
  EXPECT_THROW(readEnd.writeLine("a", "b"), OutputError);
  EXPECT_THROW(readEnd.flush(), OutputError);
  ::close(fds[0]);
  ::close(fds[1]);
  FdOutput closed(fds[1], "UTF-8");
  EXPECT_THROW(closed.writeLine("a", "b"), OutputError);
  EXPECT_THROW(closed.flush(), OutputError);
}

TEST(MemoryOutputTest, KeepsLinesAndFailsWhenTold) {
  MemoryOutput output;
  output.writeLine("h ", "m");
  // The next two writeLine calls and the next flush throw.
  output.failWrites(2);
  output.failFlushes(1);
  EXPECT_THROW(output.writeLine("x", "y"), OutputError);
  EXPECT_THROW(output.writeLine("z", "w"), OutputError);
  EXPECT_THROW(output.flush(), OutputError);
  output.writeLine("", "");
  output.flush();
  // A failed write keeps its head but not its message or newline: "x" and "z" remain. The empty
  // line then ends them, giving "xz\n".
  EXPECT_EQ(output.text(), "h m\nxz\n");
  EXPECT_EQ(output.lineCount(), 2u);
  // The failed flush counts as well as the one that succeeded.
  EXPECT_EQ(output.flushCount(), 2u);
}

} // namespace
} // namespace quorvin
