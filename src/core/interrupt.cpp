#include "core/interrupt.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <system_error>
#include <unistd.h>

namespace quorvin {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handlers need lock-free flags");

/// How often the interrupted thread is woken.
constexpr long wakePeriodNanoseconds = 10'000'000;

/// Signals the installing thread every `wakePeriodNanoseconds` once armed. A
/// call checks for an interrupt and then blocks; a SIGINT that falls between
/// the two would otherwise leave it blocked, since nothing signals it again.
timer_t wakeTimer;

/// The process that made `wakeTimer`, or 0. Timers do not survive `fork`: a
/// child sees its parent's id here, must not arm a timer it does not have,
/// and makes its own.
std::atomic<pid_t> wakeTimerOwner{0};
static_assert(std::atomic<pid_t>::is_always_lock_free, "the signal handlers need lock-free flags");

/// Does nothing: the point of the wake-up signal is the EINTR it causes.
void wake(int) {}

void requestInterrupt(int) {
  const int savedErrno = errno;
  detail::interruptFlag.store(true, std::memory_order_relaxed);
  if (wakeTimerOwner.load(std::memory_order_relaxed) == ::getpid()) {
    itimerspec period{};
    period.it_value.tv_nsec = wakePeriodNanoseconds;
    period.it_interval.tv_nsec = wakePeriodNanoseconds;
    ::timer_settime(wakeTimer, 0, &period, nullptr); // async-signal-safe
  }
  errno = savedErrno;
}

/// Makes this process's wake-up timer, aimed at the calling thread. A
/// process-wide signal would go to any thread that does not block it, not
/// necessarily to the one blocked in a call.
void makeWakeTimer() {
  const pid_t self = ::getpid();
  if (wakeTimerOwner.load(std::memory_order_relaxed) == self) return;
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGALRM;
  event._sigev_un._tid = ::gettid(); // glibc names no macro for this field
  // Without a timer (no queued signals allowed: `ulimit -i 0`, or no memory
  // for one), every interruption point still throws once a SIGINT has come,
  // and a call blocked when it comes still returns with EINTR. What is lost is
  // the SIGINT that falls between a check and the start of a blocking call:
  // that call then waits until it ends by itself, perhaps forever.
  if (::timer_create(CLOCK_MONOTONIC, &event, &wakeTimer) == 0)
    wakeTimerOwner.store(self, std::memory_order_relaxed);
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
  makeWakeTimer();
  installHandler(SIGINT, requestInterrupt);
}

} // namespace quorvin
