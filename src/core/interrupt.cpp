#include "core/interrupt.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <system_error>

namespace quorvin {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handlers need lock-free flags");

/// How often the process is woken once interrupted.
constexpr long wakePeriodNanoseconds = 10'000'000;

/// Signals the process every `wakePeriodNanoseconds` once armed. A call checks
/// for an interrupt and then blocks; a SIGINT that falls between the two would
/// otherwise leave it blocked, since nothing signals it again.
timer_t wakeTimer;
std::atomic<bool> wakeTimerMade{false};

/// Does nothing: the point of the wake-up signal is the EINTR it causes.
void wake(int) {}

void requestInterrupt(int) {
  const int savedErrno = errno;
  detail::interruptFlag.store(true, std::memory_order_relaxed);
  if (wakeTimerMade.load(std::memory_order_relaxed)) {
    itimerspec period{};
    period.it_value.tv_nsec = wakePeriodNanoseconds;
    period.it_interval.tv_nsec = wakePeriodNanoseconds;
    ::timer_settime(wakeTimer, 0, &period, nullptr); // async-signal-safe
  }
  errno = savedErrno;
}

/// Installs `handler` for `signal` without SA_RESTART, so that a blocking call
/// that the signal interrupts returns with EINTR.
void installHandler(int signal, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  if (::sigaction(signal, &action, nullptr) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot install a signal handler");
}

} // namespace

void installInterruptHandler() {
  installHandler(SIGALRM, wake);
  if (!wakeTimerMade.load(std::memory_order_relaxed)) {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    if (::timer_create(CLOCK_MONOTONIC, &event, &wakeTimer) != 0)
      throw std::system_error(errno, std::generic_category(), "cannot make the wake-up timer");
    wakeTimerMade.store(true, std::memory_order_relaxed);
  }
  installHandler(SIGINT, requestInterrupt);
}

} // namespace quorvin
