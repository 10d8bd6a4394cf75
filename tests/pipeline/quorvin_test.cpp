// End-to-end runs of the program on small configuration files: standard error
// byte for byte and the exit status.
#include "pipeline/program_runner.hpp"
#include "support/config_lines.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace quorvin::testing {
namespace {

std::string unset(const std::string& field, int sourceLine) {
  return "quorvin: no config value defined for \"" + field +
         "\"\nCallStack (from HasCallStack):\n  error, called at src/Quorvin/Config:" +
         std::to_string(sourceLine) + ":39 in main:Quorvin.Config\n";
}

std::string undecodable(const std::string& codeset, std::size_t offset) {
  return "quorvin: config.txt: cannot decode the file from the locale's encoding " + codeset +
         ": invalid byte sequence at byte offset " + std::to_string(offset) + "\n";
}

struct Case {
  const char* name;
  std::string config;
  std::string errors;
  int status;
};

// A failing case shows its name, not its texts as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The reader's warnings and notes, line by line, are tested in process; these
// runs show the fatal report that reading an unset field gives, after them.
std::vector<Case> cases() {
  return {
      {"EmptyFile", "", loading() + allNotSet() + unset("drug", 215), 1},
      {"Complete", complete, loading(), 0},
      {"OverridingWithSvmInputUnset",
       "genesInitial A\ndrug X\naliasesFile a\nrelationsFile r\ndrug Y\ngi50sFile g\n"
       "copiesFile c\nexpressionsFile e\ndrug Z\nangleCutoff 1\nstepsCutoff 2\n"
       "aliasOutput True\ncircleOutput True\nmfaInput True\nmfaOutput True\nbogus 1\n",
       loading() + badOption(16, "bogus") + notSet("svmInput") + overriding(5, "drug") +
           overriding(9, "drug") + unset("svmInput", 228),
       1},
      {"OnlyGenesUnset", "drug X\n" + rest,
       loading() + notSet("genesInitial") + unset("genes", 216), 1},
      {"InvalidUtf8", "drug X\ngenesInitial A\xff\n" + rest, loading() + undecodable("UTF-8", 21),
       1},
      {"CodePointPastUnicode", "drug X\ngenesInitial A\xf4\x90\x80\x80\n" + rest,
       loading() + undecodable("UTF-8", 21), 1},
  };
}

class ProgramRun : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramRun, WritesExactlyTheseLines) {
  const Case& c = GetParam();
  WorkDir dir;
  dir.write("config.txt", c.config);
  RunResult result = runProgram(dir);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Configurations, ProgramRun, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& run) {
                           return std::string(run.param.name);
                         });

TEST(ProgramFiles, UnopenableFileIsFatalAfterLoading) {
  namespace fs = std::filesystem;
  struct Unopenable {
    const char* what;
    void (*make)(const fs::path&);
    std::string reason;
  };
  const Unopenable unopenable[] = {
      {"missing", [](const fs::path&) {}, "does not exist (No such file or directory)"},
      {"directory", [](const fs::path& dir) { fs::create_directory(dir / "config.txt"); },
       "inappropriate type (Is a directory)"},
      {"link to itself",
       [](const fs::path& dir) { fs::create_symlink("config.txt", dir / "config.txt"); },
       "invalid argument (Too many levels of symbolic links)"},
  };
  for (const Unopenable& c : unopenable) {
    WorkDir dir;
    c.make(dir.path());
    RunResult result = runProgram(dir);
    EXPECT_EQ(result.errors, loading() + "quorvin: config.txt: openFile: " + c.reason + "\n")
        << c.what;
    EXPECT_EQ(result.status, 1) << c.what;
  }
}

TEST(ProgramFiles, AsciiLocaleRejectsOtherBytes) {
  WorkDir dir;
  const std::string valid = "drug X\ngenesInitial A\n" + rest;
  dir.write("config.txt", valid + "caf\xe9\n");
  // The C locale's codeset is ASCII, in which 0xE9 is invalid.
  RunResult result = runProgram(dir, ErrorStream::Captured, "C");
  EXPECT_EQ(result.errors, loading() + undecodable("ANSI_X3.4-1968", valid.size() + 3));
  EXPECT_EQ(result.status, 1);
}

TEST(ProgramStreams, UnwritableStandardErrorEndsWithStatusOne) {
  // The size-limited file takes part of the first line, and then refuses.
  for (ErrorStream stream :
       {ErrorStream::Full, ErrorStream::Closed, ErrorStream::SizeLimitedFile}) {
    WorkDir dir;
    dir.write("config.txt", complete);
    RunResult result = runProgram(dir, stream);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.signal, 0);
  }
}

/// Waits until the standard error captured in `capture` satisfies `ready`.
void waitForErrors(const std::string& capture,
                   const std::function<bool(const std::string&)>& ready) {
  for (int i = 0; i < 60'000; ++i) {
    std::ifstream in(capture, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (ready(text.str())) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(ProgramSignals, AKeyboardInterruptEndsTheRunAsKilledBySigint) {
  const auto hasLoading = [](const std::string& errors) { return errors == loading(); };
  const struct {
    const char* name;
    std::function<void(const WorkDir&)> prepare;
    ErrorStream stream;
    std::function<bool(const std::string&)> ready; // when to interrupt
    std::chrono::milliseconds delay;               // and how long after that
    bool onlyLoading; // whether standard error ends up holding "loading" alone
  } cases[] = {
      {"blocked opening a config.txt that no one writes",
       [](const WorkDir& dir) { ::mkfifo((dir.path() / "config.txt").c_str(), 0644); },
       ErrorStream::Captured, hasLoading, std::chrono::milliseconds(100), true},
      {"blocked writing to a full standard error",
       [](const WorkDir& dir) { dir.write("config.txt", complete); },
       ErrorStream::FullPipe,
       {},
       std::chrono::milliseconds(100),
       false},
      {"reading a million start genes",
       [](const WorkDir& dir) {
         std::string genes = "drug X\n" + rest + "genesInitial";
         for (int i = 0; i < 1'000'000; ++i)
           genes.append(" ").append(gene(i));
         dir.write("config.txt", genes + "\n");
       },
       ErrorStream::Captured, hasLoading, std::chrono::milliseconds(0), true},
      {"writing the notes of a million overrides",
       [](const WorkDir& dir) {
         std::string config = "genesInitial A\n" + rest;
         for (int i = 0; i < 1'200'000; ++i)
           config += "drug X\n";
         dir.write("config.txt", config);
       },
       ErrorStream::Captured, [](const std::string& errors) { return errors.size() > 4096; },
       std::chrono::milliseconds(0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    c.prepare(dir);
    RunResult result =
        runProgram(dir, c.stream, "C.UTF-8", [&c](pid_t pid, const std::string& capture) {
          if (c.ready) waitForErrors(capture, c.ready);
          std::this_thread::sleep_for(c.delay);
          ::kill(pid, SIGINT);
          // A run that does not end is killed, so that the case fails instead of hanging.
          siginfo_t ended{};
          for (int i = 0; i < 3000 && ended.si_pid == 0; ++i) {
            if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0)
              break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          if (ended.si_pid == 0) ::kill(pid, SIGKILL);
        });
    EXPECT_EQ(result.signal, SIGINT);
    EXPECT_EQ(result.status, -1);
    if (c.onlyLoading) {
      EXPECT_EQ(result.errors, loading()) << "no report follows the interrupt";
    } else if (!result.errors.empty()) {
      EXPECT_EQ(result.errors.rfind(loading(), 0), 0u);
      // Every line that was written is whole.
      EXPECT_EQ(result.errors.back(), '\n');
    }
  }
}

/// Makes in `dir` a locale named "unknown" whose codeset iconv does not know:
/// ASCII under another name. Returns whether localedef made it (status 1 only
/// warns about the categories left to their defaults).
bool makeUnknownCodesetLocale(const std::filesystem::path& dir) {
  std::ofstream charmap(dir / "charmap");
  charmap << "<code_set_name> QUORVIN-UNKNOWN\nCHARMAP\n";
  for (int c = 0; c < 128; ++c) {
    char line[32];
    std::snprintf(line, sizeof line, "<U%04X> \\x%02x\n", c, c);
    charmap << line;
  }
  charmap << "END CHARMAP\n";
  charmap.close();
  std::ofstream(dir / "source") << "LC_CTYPE\nEND LC_CTYPE\n";
  const std::string command = "localedef -i '" + (dir / "source").string() + "' -f '" +
                              (dir / "charmap").string() + "' '" + (dir / "unknown").string() +
                              "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1 &&
         std::filesystem::exists(dir / "unknown" / "LC_CTYPE");
}

TEST(ProgramStartup, FaultsEndInAReportOrANormalRun) {
  WorkDir locales;
  ASSERT_TRUE(makeUnknownCodesetLocale(locales.path()));
  const std::string localePath = locales.path().string();
  const std::string missing = "quorvin: config.txt: openFile: does not exist (No such file or "
                              "directory)\n";
  const struct {
    const char* name;
    bool writeConfig;
    ErrorStream stream;
    const char* locale;
    std::function<void()> beforeExec;
    std::string errors;
    int status;
  } cases[] = {
      {"no queued signals, so no wake-up timer", true, ErrorStream::Captured, "C.UTF-8",
       [] {
         const rlimit none{0, 0};
         ::setrlimit(RLIMIT_SIGPENDING, &none);
       },
       loading(), 0},
      {"a codeset that the system cannot convert into", true, ErrorStream::Captured, "unknown",
       [&localePath] { ::setenv("LOCPATH", localePath.c_str(), 1); },
       "quorvin: cannot convert text to the codeset QUORVIN-UNKNOWN\n", 1},
      {"a non-blocking standard error", true, ErrorStream::NonBlockingPipe, "C.UTF-8", nullptr,
       loading(), 0},
      {"a non-blocking standard error and a report", false, ErrorStream::NonBlockingPipe, "C.UTF-8",
       nullptr, loading() + missing, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkDir dir;
    if (c.writeConfig) dir.write("config.txt", complete);
    RunResult result = runProgram(dir, c.stream, c.locale, {}, c.beforeExec);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.signal, 0);
  }
}

TEST(ProgramStartup, AnyMemoryLimitEndsInAReportOrANormalRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than any limit tried";
#else
  // From limits too small to load the program to ones that let it run, in
  // steps fine enough to find the narrow bands where the runtime could not
  // make its reserve for exceptions: every run that starts ends normally or
  // with the report, never by a signal.
  WorkDir dir;
  dir.write("config.txt", complete);
  for (const char* locale : {"C", "C.UTF-8"}) {
    for (rlim_t kib = 2000; kib <= 16000; kib += 20) {
      SCOPED_TRACE(::testing::Message() << locale << ", " << kib << " KiB");
      RunResult result = runProgram(dir, ErrorStream::Captured, locale, {}, [kib] {
        const rlimit limit{kib * 1024, kib * 1024};
        ::setrlimit(RLIMIT_AS, &limit);
      });
      ASSERT_EQ(result.signal, 0);
      if (result.status == 127) continue; // the loader could not map the program
      const std::string report = "quorvin: out of memory\n";
      if (result.status == 0) {
        EXPECT_EQ(result.errors, loading());
      } else {
        ASSERT_EQ(result.status, 1);
        ASSERT_TRUE(result.errors == report || result.errors == loading() + report)
            << result.errors;
      }
    }
  }
#endif
}

} // namespace
} // namespace quorvin::testing
