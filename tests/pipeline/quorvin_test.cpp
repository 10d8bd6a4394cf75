// End-to-end runs of the program on small configuration files: standard error
// byte for byte and the exit status.
#include "pipeline/program_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace quorvin::testing {
namespace {

const std::string file = "config file \"config.txt\"";

std::string loading() { return "NOTE: " + file + " => loading\n"; }
std::string badOption(int line, const std::string& key) {
  return "WARNING: " + file + ": line " + std::to_string(line) + " => invalid option \"" + key +
         "\"\n";
}
std::string badValue(int line, const std::string& key, const std::string& value) {
  return "WARNING: " + file + ": line " + std::to_string(line) + ": " + key +
         " option => invalid value \"" + value + "\"\n";
}
std::string overriding(int line, const std::string& key) {
  return "NOTE: " + file + ": line " + std::to_string(line) + ": " + key +
         " option => overriding existing value\n";
}
std::string notSet(const std::string& key) {
  return "WARNING: " + file + ": " + key + " option => not set\n";
}
std::string duplicate(const std::string& gene) {
  return "WARNING: " + file + ": genesInitial option => duplicate value \"" + gene + "\"\n";
}
std::string unset(const std::string& field, int sourceLine) {
  return "quorvin: no config value defined for \"" + field +
         "\"\nCallStack (from HasCallStack):\n  error, called at src/Quorvin/Config:" +
         std::to_string(sourceLine) + ":39 in main:Quorvin.Config\n";
}

const std::vector<std::string> keysBackwards = {
    "svmInput",      "mfaOutput",   "mfaInput",        "circleOutput", "aliasOutput",
    "stepsCutoff",   "angleCutoff", "expressionsFile", "copiesFile",   "gi50sFile",
    "relationsFile", "aliasesFile", "genesInitial",    "drug"};

std::string allNotSet() {
  std::string lines;
  for (const auto& key : keysBackwards)
    lines += notSet(key);
  return lines;
}

/// Every key but drug and genesInitial, set once each.
const std::string rest = "aliasesFile a.tsv\nrelationsFile r.tsv\ngi50sFile g.tsv\n"
                         "copiesFile c.tsv\nexpressionsFile e.tsv\nangleCutoff 10\n"
                         "stepsCutoff 3\naliasOutput True\ncircleOutput False\n"
                         "mfaInput True\nmfaOutput False\nsvmInput True\n";
const std::string complete = "drug X\ngenesInitial A B\n" + rest;

std::string gene(int i) { return std::string(1, 'G').append(std::to_string(i)); }

std::string repeatedGenes(int distinct) {
  std::string genes = "genesInitial";
  for (int round = 0; round < 2; ++round)
    for (int i = 1; i <= distinct; ++i)
      genes.append(" ").append(gene(i));
  return genes + "\n";
}

struct Case {
  const char* name;
  std::string config;
  std::string errors;
  int status;
};

std::vector<Case> cases() {
  std::string twentyOneTwice = loading();
  for (int i = 1; i <= 19; ++i)
    twentyOneTwice += duplicate(gene(i));
  twentyOneTwice +=
      "WARNING: " + file + ": genesInitial option => ... further messages suppressed ...\n";

  return {
      {"EmptyFile", "", loading() + allNotSet() + unset("drug", 215), 1},
      {"LoneLineFeed", "\n", loading() + badOption(1, "") + allNotSet() + unset("drug", 215), 1},
      {"Complete", complete, loading(), 0},
      {"CompleteWithoutFinalTerminator", complete.substr(0, complete.size() - 1), loading(), 0},
      {"FinalLineFeedTwice", complete + "\n", loading() + badOption(15, ""), 0},
      {"LeadingBlankGivesEmptyKey", " drug X\ngenesInitial A\n" + rest,
       loading() + badOption(1, "") + notSet("drug") + unset("drug", 215), 1},
      {"EmptyLineInTheMiddle", "drug X\n\ngenesInitial A\n" + rest, loading() + badOption(2, ""),
       0},
      {"DrugAlone", "drug\ndrug \ngenesInitial A\n" + rest,
       loading() + badValue(1, "drug", "") + badValue(2, "drug", "") + notSet("drug") +
           unset("drug", 215),
       1},
      {"KeysAreExactAndWhole", "Drug X\ndrug=X\ndrug\tX\ngenesInitial A\n" + rest,
       loading() + badOption(1, "Drug") + badOption(2, "drug=X"), 0},
      {"NoBreakSpaceSeparates", "drug\u00a0X\ngenesInitial A\u3000B\n" + rest, loading(), 0},
      {"TrailingBlanksStayInTheValue", "drug X  \ngenesInitial A\n" + rest, loading(), 0},
      {"Switches",
       "drug X\ngenesInitial A\n" + rest + "svmInput true\nsvmInput 1\nsvmInput True \n",
       loading() + badValue(15, "svmInput", "true") + badValue(16, "svmInput", "1") +
           badValue(17, "svmInput", "True "),
       0},
      {"Numbers",
       "drug X\ngenesInitial A\n" + rest +
           "stepsCutoff 3.0\nstepsCutoff 3x\nangleCutoff 10 \nangleCutoff .5\nstepsCutoff +3\n",
       loading() + badValue(15, "stepsCutoff", "3.0") + badValue(16, "stepsCutoff", "3x") +
           badValue(17, "angleCutoff", "10 ") + badValue(18, "angleCutoff", ".5") +
           overriding(19, "stepsCutoff"),
       0},
      {"GeneLists", "drug X\ngenesInitial A B \ngenesInitial\ngenesInitial A  B\tC\n" + rest,
       loading() + badValue(2, "genesInitial", "A B ") + badValue(3, "genesInitial", ""), 0},
      {"OverridingWithSvmInputUnset",
       "genesInitial A\ndrug X\naliasesFile a\nrelationsFile r\ndrug Y\ngi50sFile g\n"
       "copiesFile c\nexpressionsFile e\ndrug Z\nangleCutoff 1\nstepsCutoff 2\n"
       "aliasOutput True\ncircleOutput True\nmfaInput True\nmfaOutput True\nbogus 1\n",
       loading() + badOption(16, "bogus") + notSet("svmInput") + overriding(5, "drug") +
           overriding(9, "drug") + unset("svmInput", 228),
       1},
      {"InvalidThenValid", "drug\ndrug X\ngenesInitial A\n" + rest,
       loading() + badValue(1, "drug", ""), 0},
      {"ValidThenInvalid", "drug X\ndrug\ngenesInitial A\n" + rest,
       loading() + badValue(2, "drug", ""), 0},
      {"DuplicateGenesWarnWhenRead", "drug X\ngenesInitial A B A C B A\n" + rest,
       loading() + duplicate("A") + duplicate("B"), 0},
      {"TwentyOneGenesEachTwice", "drug X\n" + repeatedGenes(21) + rest, twentyOneTwice, 0},
      {"OnlyGenesUnset", "drug X\n" + rest,
       loading() + notSet("genesInitial") + unset("genes", 216), 1},
      {"LineTerminators",
       "drug X\r\ngenesInitial A\n\r" + rest.substr(0, 18) + "\r" + rest.substr(18), loading(), 0},
      {"CarriageReturnTwiceGivesEmptyLine", "drug X\r\rgenesInitial A\n" + rest,
       loading() + badOption(2, ""), 0},
      {"NulCharacters",
       std::string("drug A\0B\ngenesInitial A\n", 24) + rest + std::string("\0\n", 2),
       loading() + badOption(15, std::string("\0", 1)), 0},
      {"InvalidUtf8", "drug X\ngenesInitial A\xff\n" + rest,
       loading() + "quorvin: config.txt: hGetContents: invalid argument (cannot decode byte "
                   "sequence starting at byte offset 21)\n",
       1},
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
  EXPECT_EQ(result.errors, loading() +
                               "quorvin: config.txt: hGetContents: invalid argument (cannot decode "
                               "byte sequence starting at byte offset " +
                               std::to_string(valid.size() + 3) + ")\n");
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

TEST(ProgramScale, MillionOverridesRunInFileOrder) {
  constexpr int lines = 1'000'000;
  WorkDir dir;
  std::string config = "genesInitial A\n" + rest;
  config.reserve(config.size() + 7 * lines);
  for (int i = 0; i < lines; ++i)
    config += "drug X\n";
  dir.write("config.txt", config);
  RunResult result = runProgram(dir);
  ASSERT_EQ(result.status, 0);
  ASSERT_EQ(result.signal, 0);
  // The drug lines are 14 .. 1,000,013; every one after the first overrides.
  std::string expected = loading();
  for (int line = 15; line < 14 + lines; ++line)
    expected += overriding(line, "drug");
  EXPECT_TRUE(result.errors == expected);
}

TEST(ProgramScale, HundredMebibyteLine) {
  WorkDir dir;
  std::string config = "genesInitial A\n" + rest + "drug " + std::string(100 << 20, 'x') + "\n";
  dir.write("config.txt", config);
  RunResult result = runProgram(dir);
  EXPECT_EQ(result.errors, loading());
  EXPECT_EQ(result.status, 0);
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

} // namespace
} // namespace quorvin::testing
