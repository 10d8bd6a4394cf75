// Runs part of a test in a forked child process, so that what it does to the
// process stays there: a keyboard interrupt, once requested, stays requested,
// and signal handlers and timers belong to the whole process.
//
//   ChildOutcome outcome = inChildProcess([] { return std::string("what happened"); });
//   EXPECT_EQ(outcome.report, "what happened");
//
// `interruptLater` sends the SIGINT that such a child waits for.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quorvin::testing {

/// What a child reported and how it ended.
struct ChildOutcome {
  std::string report; // the text its body returned, or "<hung>" or "<threw>"
  int status = -1;    // exit status, or -1 when ended by a signal
  int signal = 0;     // the ending signal, or 0
};

/// Runs `body`, which returns a text and must not use test assertions, in a
/// forked child; a child that has not reported within `timeoutMs` is killed.
template <class Body> ChildOutcome inChildProcess(Body&& body, int timeoutMs = 5000) {
  int fds[2];
  if (::pipe(fds) != 0) return {"<no pipe>"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string report;
    try {
      report = body();
    } catch (...) {
      report = "<threw>";
    }
    for (std::size_t done = 0; done < report.size();) {
      const ssize_t written = ::write(fds[1], report.data() + done, report.size() - done);
      if (written <= 0 && errno != EINTR) break;
      if (written > 0) done += static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildOutcome outcome;
  pollfd ready{fds[0], POLLIN, 0};
  if (::poll(&ready, 1, timeoutMs) == 0) {
    ::kill(pid, SIGKILL);
    outcome.report = "<hung>";
  } else {
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
      outcome.report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) outcome.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) outcome.signal = WTERMSIG(wstatus);
  return outcome;
}

/// Sends SIGINT to the calling thread after `delay`, from a thread that
/// blocks every signal, so that the caller is the one interrupted.
inline std::thread interruptLater(std::chrono::milliseconds delay) {
  sigset_t all;
  sigfillset(&all);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  std::thread sender([target = pthread_self(), delay] {
    std::this_thread::sleep_for(delay);
    pthread_kill(target, SIGINT);
  });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return sender;
}

} // namespace quorvin::testing
