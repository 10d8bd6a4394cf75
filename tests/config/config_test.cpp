// The configuration record: slots whose stores run when first read, at most
// once, the old content only when a store reads it; the duplicate warnings of
// the start genes; the reports of unset fields; the interruption points.
#include "config/config.hpp"
#include "config/option_table.hpp"
#include "log/log.hpp"
#include "support/child_process.hpp"
#include "support/memory_output.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvin {
namespace {

using Steps = Slot<std::int64_t>;
// steps is the option slot over ConfigM::stepsCutoff: update returns a new ConfigM that holds a
// deferred store, while apply changes a ConfigM in place.
const OptionSlot<std::int64_t> steps{&ConfigM::stepsCutoff};

/// A store that records `name` in `trace` before and after reading the old
/// content (when `readsOld`), and yields the old content times ten plus `digit`.
auto traced(std::vector<std::string>& trace, std::string name, std::int64_t digit,
            bool readsOld = true) {
  // trace is captured by reference, so the vector must outlive every ConfigM holding this store;
  // name, digit and readsOld are copied into the lambda.
  return [&trace, name, digit, readsOld](const Steps& old) {
    trace.push_back(name);
    std::int64_t before = 0;
    if (readsOld) {
      // Reading old here runs the older version's store, so its trace entries fall between this
      // store's name and its own "read" entry; an unset slot counts as 0.
      before = old.read().value_or(0);
      trace.push_back(name + " read");
    }
    // Worked through three chained stores 1, 2, 3: ((0*10+1)*10+2)*10+3 = 123.
    return std::optional<std::int64_t>(before * 10 + digit);
  };
}

TEST(Slot, StoresRunWhenFirstReadOnceEachAndVersionsStayApart) {
  std::vector<std::string> trace;
  ConfigM m1 = steps.update(emptyConfigM, traced(trace, "1", 1));
  ConfigM m2 = steps.update(m1, traced(trace, "2", 2));
  ConfigM m3 = steps.update(m2, traced(trace, "3", 3));
  // A second store on m1: m2 and m3 must not see it.
  ConfigM branch = steps.update(m1, traced(trace, "4", 4));
  // None of the four updates ran a store; stores wait for a read.
  EXPECT_TRUE(trace.empty());

  EXPECT_EQ(m3.stepsCutoff.read(), 123);
  EXPECT_EQ(m3.stepsCutoff.read(), 123);
  // The first read of m3 runs store 3, which reads m2, which reads m1, so names come out newest
  // first and "read" entries oldest first; the second read adds nothing.
  EXPECT_EQ(trace, (std::vector<std::string>{"3", "2", "1", "1 read", "2 read", "3 read"}));
  trace.clear();
  // Store 4 reads m1, already computed during m3's read, so it yields 1*10+4 = 14 without
  // rerunning store 1; m2 also yields 12 with no new entry.
  EXPECT_EQ(branch.stepsCutoff.read(), 14);
  EXPECT_EQ(m2.stepsCutoff.read(), 12);
  EXPECT_EQ(trace, (std::vector<std::string>{"4", "4 read"})) << "store 1 ran once for both";
  // A slot that no update touched stays empty, and the updates left emptyConfigM itself unchanged.
  EXPECT_FALSE(m3.drug.read().has_value());
  EXPECT_FALSE(emptyConfigM.stepsCutoff.read().has_value());
}

TEST(Slot, OldContentIsComputedOnlyWhenTheStoreReadsIt) {
  std::vector<std::string> trace;
  ConfigM older = steps.update(emptyConfigM, traced(trace, "older", 1));
  // This store does not read old, so it yields 0*10+7 = 7 and the older store is never forced.
  ConfigM ignoring = steps.update(older, traced(trace, "ignoring", 7, false));
  EXPECT_EQ(ignoring.stepsCutoff.read(), 7);
  EXPECT_EQ(trace, std::vector<std::string>{"ignoring"}) << "the older store never ran";

  trace.clear();
  ConfigM reading = steps.update(older, traced(trace, "newer", 2));
  EXPECT_EQ(reading.stepsCutoff.read(), 12);
  // With a store that reads, the older store runs in the middle: "newer", then the older store's
  // pair, then "newer read", giving 1*10+2 = 12.
  EXPECT_EQ(trace, (std::vector<std::string>{"newer", "older", "older read", "newer read"}))
      << "the newer store's work before its read comes first";
}

TEST(Slot, AFailedStoreFailsAgainWithoutRunning) {
  int runs = 0;
  ConfigM failing =
      steps.update(emptyConfigM, [&runs](const Steps&) -> std::optional<std::int64_t> {
        ++runs;
        throw std::runtime_error("store " + std::to_string(runs));
      });
  std::vector<std::string> trace;
  // after reads the failing version, so it fails with the same error.
  ConfigM after = steps.update(failing, traced(trace, "after", 1));
  for (int read = 0; read < 2; ++read) {
    try {
      (void)after.stepsCutoff.read();
      FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
      // Each read rethrows the kept failure of the first run instead of running the store again.
      EXPECT_STREQ(error.what(), "store 1");
    }
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(trace, (std::vector<std::string>{"after"})) << "the store after it ran once too";
}

/// Runs `body` with the scope `config file "config.txt"`; returns what it logged.
std::string inFileScope(MemoryOutput& output, const std::function<void(const Logging&)>& body) {
  // Notes go to output through a root logger; the scope label becomes the prefix "config file
  // \"config.txt\": " on each line it writes.
  withLogging(output, Level::Note, 20, [&](const Logging& root) {
    withLogScope(root, 0, "config file \"config.txt\"", body);
  });
  return output.text();
}

// Builds the exact note expected when the drug option at the given line overrides a value.
std::string noteOf(int line) {
  return "NOTE: config file \"config.txt\": line " + std::to_string(line) +
         ": drug option => overriding existing value\n";
}

const OptionSlot<std::string> drug{&ConfigM::drug};

TEST(Slot, AcceptedValuesOfTwoVersionsNoteOnlyTheirOwnLines) {
  MemoryOutput output;
  std::string log = inFileScope(output, [&](const Logging& file) {
    auto accepted = [&](std::uint64_t line) {
      return AcceptedValue<std::string>{"v" + std::to_string(line), file, line, "drug option"};
    };
    // m5 and m7 both build on m2, so each overrides only m2's value.
    ConfigM m2 = drug.update(emptyConfigM, accepted(2));
    ConfigM m5 = drug.update(m2, accepted(5));
    ConfigM m7 = drug.update(m2, accepted(7));
    EXPECT_EQ(m7.drug.read(), "v7");
    EXPECT_EQ(m5.drug.read(), "v5");
    EXPECT_EQ(m2.drug.read(), "v2");
  });
  // Each version notes only its own override, in read order: m7, then m5. m2 holds the first value
  // and overrides nothing, so it writes no note.
  EXPECT_EQ(log, noteOf(7) + noteOf(5));
}

// One version extends its lines in place; a read content, or a line that
// notes in another scope, starts new lines over the old ones instead.
TEST(Slot, LinesAreExtendedOnlyWhileUnreadAndInOneScope) {
  MemoryOutput output;
  std::string log = inFileScope(output, [&](const Logging& file) {
    ConfigM m;
    // apply changes m in place rather than returning a new version.
    drug.apply(m, AcceptedValue<std::string>{"v2", file, 2, "drug option"});
    // Reading here fixes "v2" as read content, so the later applies start new lines over it.
    EXPECT_EQ(m.drug.read(), "v2");
    drug.apply(m, AcceptedValue<std::string>{"v5", file, 5, "drug option"});
    drug.apply(m, AcceptedValue<std::string>{"v6", file, 6, "drug option"});
    drug.apply(m, AcceptedValue<std::string>{"v7", file, 7, "other option"});
    withLogScope(file, 0, "other file", [&](const Logging& other) {
      // This apply comes from a nested scope, so its note carries both scope labels.
      drug.apply(m, AcceptedValue<std::string>{"v9", other, 9, "other option"});
    });
    EXPECT_EQ(m.drug.read(), "v9");
  });
  const std::string note = " => overriding existing value\n";
  EXPECT_EQ(log, noteOf(5) + noteOf(6) + "NOTE: config file \"config.txt\": line 7: other option" +
                     note + "NOTE: config file \"config.txt\": other file: line 9: other option" +
                     note);
}

TEST(Slot, AFailedNoteFailsEveryLaterReadWithoutWritingAgain) {
  MemoryOutput output;
  std::string log = inFileScope(output, [&](const Logging& file) {
    ConfigM m = emptyConfigM;
    for (std::uint64_t line : {2u, 5u, 9u})
      m = drug.update(m, AcceptedValue<std::string>{"X", file, line, "drug option"});
    // The next write to output fails.
    output.failWrites(1);
    EXPECT_THROW((void)m.drug.read(), OutputError);
    // The second read throws again without trying to write.
    EXPECT_THROW((void)m.drug.read(), OutputError);
  });
  // substr keeps the note up to and including "=> ", which is where the failed write stopped.
  EXPECT_EQ(log, noteOf(5).substr(0, noteOf(5).find("=> ") + 3))
      << "one try at the note of line 5, none at line 9";
}

TEST(Config, EveryUnsetFieldReportsItsOwnNameAndLine) {
  // defaultConfig leaves every field unset, so each get in the loop must throw.
  const Config config = defaultConfig();
  forEachOption([&](const auto& row) {
    try {
      (void)(config.*row.field).get();
      ADD_FAILURE() << row.key << " is set";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.what(), "no config value defined for \"" + std::string(row.fieldName) +
                                  "\"\nCallStack (from HasCallStack):\n"
                                  "  error, called at src/Quorvin/Config:" +
                                  std::to_string(row.sourceLine) + ":39 in main:Quorvin.Config");
    }
  });
  // Pins row 1 of optionTable to the genes field and its line, so the table order is fixed.
  EXPECT_EQ(std::get<1>(optionTable).fieldName, "genes");
  EXPECT_EQ(std::get<1>(optionTable).sourceLine, 216);
}

class DuplicateWarn : public ::testing::Test {
protected:
  // Runs body under a scope labelled "genesInitial option", so each warning carries that prefix.
  template <class Body> void inScope(Body&& body) {
    withLogging(output, Level::Note, 20, [&](const Logging& root) {
      withLogScope(root, 0, std::string("genesInitial option"), body);
    });
  }
  MemoryOutput output;
};

TEST_F(DuplicateWarn, WarnsForEachRepeatedGeneWhenItIsFirstRead) {
  inScope([&](const Logging& scope) {
    // Duplicates are dropped and the first occurrences keep their order, A, B, C, leaving three
    // genes.
    GeneList genes = duplicateWarn(scope, {"A", "B", "A", "C", "B", "A"});
    ASSERT_EQ(genes.size(), 3u);
    // Building the list wrote nothing; warnings wait for a read.
    EXPECT_EQ(output.text(), "");
    EXPECT_EQ(genes[1], "B");
    EXPECT_EQ(genes[2], "C");
    EXPECT_EQ(genes[0], "A");
    std::string all;
    for (const std::string& gene : genes)
      all += gene;
    EXPECT_EQ(all, "ABC");
  });
  // Warnings come in read order: genes[1] wrote B's, genes[2] has no duplicate, and genes[0] wrote
  // A's; the loop at 199 wrote none again.
  EXPECT_EQ(output.text(), "WARNING: genesInitial option => duplicate value \"B\"\n"
                           "WARNING: genesInitial option => duplicate value \"A\"\n");
}

TEST_F(DuplicateWarn, UnreadListWritesNothing) {
  inScope([&](const Logging& scope) { (void)duplicateWarn(scope, {"A", "A"}); });
  EXPECT_EQ(output.text(), "");
}

TEST_F(DuplicateWarn, AFailedWarningFailsEveryLaterRead) {
  inScope([&](const Logging& scope) {
    GeneList genes = duplicateWarn(scope, {"A", "A", "B"});
    // The next write to output fails, so A's warning cannot be completed.
    output.failWrites(1);
    EXPECT_THROW((void)genes[0], OutputError);
    EXPECT_THROW((void)genes[0], OutputError);
    // B has no duplicate, so reading it writes nothing and succeeds.
    EXPECT_EQ(genes[1], "B");
  });
  // The failed write left a partial line: no line was finished, and the text ends where the write
  // stopped.
  EXPECT_EQ(output.lineCount(), 0u);
  EXPECT_EQ(output.text(), "WARNING: genesInitial option => ") << "the one failed try";
}

TEST_F(DuplicateWarn, AGeneReadByItsOwnWarningFails) {
  withLogging(output, Level::Note, 20, [&](const Logging& root) {
    std::optional<GeneList> genes;
    // The warning's scope label reads the gene whose warning it labels.
    withLogScope(
        root, 0, [&] { return (*genes)[0]; },
        [&](const Logging& scope) {
          genes.emplace(duplicateWarn(scope, {"A", "A"}));
          // That re-entry throws logic_error; the failure is kept, so a second read throws it too.
          EXPECT_THROW((void)(*genes)[0], std::logic_error);
          EXPECT_THROW((void)(*genes)[0], std::logic_error);
        });
  });
  EXPECT_EQ(output.text(), "");
}

// Each loop over the genes stops at a pending interrupt. The request stays
// raised once made, so each runs in a process of its own, and the loop's own
// failure is told apart from the one that withLogging raises at its end.
TEST(Interruption, LoopsOverTheGenesStopAtAnInterrupt) {
  // A thousand copies of one gene give both loops many steps at which to check the pending
  // interrupt.
  const std::vector<std::string> many(1000, "G");
  // Each case prepares its input in a scope and returns the loop to interrupt.
  using Loop = std::function<void()>;
  const std::vector<std::pair<const char*, std::function<Loop(const Logging&)>>> cases = {
      {"duplicate check",
       [&](const Logging& scope) -> Loop {
         // The duplicate check itself runs inside loop(); scope is copied into the closure.
         return [&, scope] { (void)duplicateWarn(scope, many); };
       }},
      {"reading the genes", [&](const Logging& scope) -> Loop {
         // Here the check runs before the raise, and ready holds its result, so only the reading
         // loop is left to be interrupted.
         auto genes = Lazy<GeneList>::ready(duplicateWarn(scope, many));
         return [genes] { readThrough(genes); };
       }}};
  for (const auto& [name, prepare] : cases) {
    SCOPED_TRACE(name);
    // The request stays raised for the rest of the process, so each case gets a fresh child
    // process.
    const auto outcome = testing::inChildProcess([&, &prepare = prepare] {
      installInterruptHandler();
      MemoryOutput output;
      std::string report = "finished";
      try {
        withLogging(output, Level::Note, 20, [&](const Logging& scope) {
          const Loop loop = prepare(scope);
          // The interrupt is raised before the loop starts, so it is already pending at the loop's
          // first check.
          std::raise(SIGINT);
          try {
            loop();
          } catch (const Interrupted&) {
            // Only the loop's own Interrupted is caught here. The one withLogging throws at its
            // end is swallowed outside and leaves report as it was, so a loop that ran through
            // reports "finished".
            report = "interrupted";
          }
        });
      } catch (const Interrupted&) {
      }
      return report;
    });
    EXPECT_EQ(outcome.report, "interrupted");
  }
}

} // namespace
} // namespace quorvin
