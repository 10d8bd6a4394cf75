// The time from a keyboard interrupt to the end of the program, on the inputs
// where a run is slowest to stop: a configuration with millions of start genes
// interrupted at a quarter, a half and three quarters of its uninterrupted
// run, a config.txt that is a FIFO no one writes, a
// configuration of millions of lines interrupted late in its run, and a
// standard error that is a full pipe. Each case runs the built program, sends
// SIGINT and times the rest of its life; `bySigint` tells whether it ended as
// killed by that signal (1) or otherwise (0), and `signalAtMs` when the
// signal was sent. A run still going 10 s after the signal is killed and
// counted as not ended by it. QUORVIN_PROGRAM names another build to time.
//
//   interrupt_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

bool smoke() { return std::getenv("QUORVIN_BENCH_SMOKE") != nullptr; }

/// A directory per input, made once and removed at exit.
class InputDir {
public:
  InputDir() {
    std::string pattern = (fs::temp_directory_path() / "quorvin-interrupt-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  InputDir(const InputDir&) = delete;
  InputDir& operator=(const InputDir&) = delete;
  ~InputDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

const std::string otherKeys = "aliasesFile a.tsv\nrelationsFile r.tsv\ngi50sFile g.tsv\n"
                              "copiesFile c.tsv\nexpressionsFile e.tsv\nangleCutoff 10\n"
                              "stepsCutoff 3\naliasOutput True\ncircleOutput False\n"
                              "mfaInput True\nmfaOutput False\nsvmInput True\n";

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

/// A directory whose config.txt sets every key, with `genes` distinct start genes.
const InputDir& manyGenes(long genes) {
  static std::map<long, InputDir> made;
  auto [it, isNew] = made.try_emplace(genes);
  if (isNew) {
    std::string text = "drug X\n" + otherKeys + "genesInitial";
    for (long i = 0; i < genes; ++i)
      text.append(" G").append(std::to_string(i));
    writeFile(it->second.path() / "config.txt", text + "\n");
  }
  return it->second;
}

/// A directory whose config.txt sets every key, then sets drug `lines` times.
const InputDir& manyLines(long lines) {
  static std::map<long, InputDir> made;
  auto [it, isNew] = made.try_emplace(lines);
  if (isNew) {
    std::string text = "genesInitial A\n" + otherKeys;
    text.reserve(text.size() + 7 * static_cast<std::size_t>(lines));
    for (long i = 0; i < lines; ++i)
      text += "drug X\n";
    writeFile(it->second.path() / "config.txt", text);
  }
  return it->second;
}

/// A directory whose config.txt is a FIFO that no one opens for writing.
const InputDir& fifoNoWriter() {
  static InputDir dir;
  static const bool made = ::mkfifo((dir.path() / "config.txt").c_str(), 0644) == 0;
  (void)made;
  return dir;
}

/// A directory whose config.txt sets every key once.
const InputDir& complete() {
  static InputDir dir;
  static const bool made =
      (writeFile(dir.path() / "config.txt", "drug X\ngenesInitial A\n" + otherKeys), true);
  (void)made;
  return dir;
}

/// A pipe filled to capacity whose read end is never read.
struct FullPipe {
  int fds[2] = {-1, -1};
  FullPipe() {
    if (::pipe(fds) != 0) return;
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(fds[1], block.data(), block.size()) > 0) {
    }
    ::fcntl(fds[1], F_SETFL, 0);
  }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;
  ~FullPipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
};

/// Starts the program in `dir` with standard error on `errorFd`.
pid_t start(const InputDir& dir, int errorFd) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(errorFd, 2);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    const char* program = std::getenv("QUORVIN_PROGRAM");
    ::execl(program != nullptr ? program : QUORVIN_BINARY, "quorvin", static_cast<char*>(nullptr));
    ::_exit(121);
  }
  return pid;
}

/// The wait status of `pid`, killed first if it is still running after `limit`.
int waitFor(pid_t pid, std::chrono::milliseconds limit = std::chrono::hours(1)) {
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  pollfd ended{handle, POLLIN, 0};
  if (handle >= 0 && ::poll(&ended, 1, static_cast<int>(limit.count())) == 0) ::kill(pid, SIGKILL);
  if (handle >= 0) ::close(handle);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

/// The uninterrupted run time of the program on `dir`.
Clock::duration runTime(const InputDir& dir) {
  static std::map<const InputDir*, Clock::duration> known;
  auto [it, isNew] = known.try_emplace(&dir);
  if (isNew) {
    const int null = ::open("/dev/null", O_WRONLY);
    const auto begin = Clock::now();
    waitFor(start(dir, null));
    it->second = Clock::now() - begin;
    ::close(null);
  }
  return it->second;
}

/// Runs the program on `dir`, interrupts it `after` its start, and times the
/// rest of its life as the iteration's time.
void interruptRun(benchmark::State& state, const InputDir& dir, Clock::duration after,
                  bool fullStandardError) {
  double bySigint = 1;
  for (auto _ : state) {
    FullPipe pipe;
    const int null = ::open("/dev/null", O_WRONLY);
    const pid_t pid = start(dir, fullStandardError ? pipe.fds[1] : null);
    ::close(null);
    std::this_thread::sleep_for(after);
    const auto sent = Clock::now();
    ::kill(pid, SIGINT);
    const int status = waitFor(pid, std::chrono::seconds(10));
    const auto ended = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(ended - sent).count());
    if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)) bySigint = 0;
  }
  state.counters["bySigint"] = bySigint;
  state.counters["signalAtMs"] = std::chrono::duration<double, std::milli>(after).count();
}

constexpr auto ms = [](long n) { return std::chrono::milliseconds(n); };

// The argument is the percentage of an uninterrupted run after which the
// signal is sent.
void startGenesAt(benchmark::State& state) {
  const InputDir& dir = manyGenes(smoke() ? 30'000 : 3'000'000);
  interruptRun(state, dir, runTime(dir) * state.range(0) / 100, false);
}
BENCHMARK(startGenesAt)
    ->Arg(25)
    ->Arg(50)
    ->Arg(75)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void fifoConfigWithoutWriter(benchmark::State& state) {
  interruptRun(state, fifoNoWriter(), ms(smoke() ? 5 : 100), false);
}
BENCHMARK(fifoConfigWithoutWriter)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void lateInManyLines(benchmark::State& state) {
  const InputDir& dir = manyLines(smoke() ? 40'000 : 4'000'000);
  // Late, but early enough that a slower run than the measured one is still going.
  interruptRun(state, dir, runTime(dir) * 7 / 10, false);
}
BENCHMARK(lateInManyLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void fullStandardErrorPipe(benchmark::State& state) {
  interruptRun(state, complete(), ms(smoke() ? 5 : 100), true);
}
BENCHMARK(fullStandardErrorPipe)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
