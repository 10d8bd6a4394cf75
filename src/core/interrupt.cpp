#include "core/interrupt.hpp"

#include <csignal>
#include <cstring>
#include <system_error>

namespace quorvin {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void requestInterrupt(int) { detail::interruptRequested.store(true, std::memory_order_relaxed); }

} // namespace

void installInterruptHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = requestInterrupt;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGINT, &action, nullptr) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot install the SIGINT handler");
}

} // namespace quorvin
