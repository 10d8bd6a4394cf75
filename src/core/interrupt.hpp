// Keyboard interrupts delivered to the running computation as a failure. The
// SIGINT handler raises a flag that stays raised; from then on every
// interruption point (`checkInterrupt()`: each log call and each step of a loop
// that grows with the input) throws `Interrupted`, so a run cannot swallow the
// interrupt and go on. Blocking system calls return early with EINTR instead
// of waiting on: a caller that sees EINTR calls `checkInterrupt()` before it
// retries.
//
//   installInterruptHandler();
//   try { run(); } catch (const Interrupted&) { /* end as killed by SIGINT */ }
#pragma once

#include <atomic>

namespace quorvin {

/// The failure that a keyboard interrupt becomes. It is deliberately not a
/// `std::exception`, so handlers of ordinary errors let it pass.
class Interrupted {
public:
  const char* what() const noexcept { return "interrupted"; }
};

namespace detail {
inline std::atomic<bool> interruptFlag{false};
} // namespace detail

/// Installs the SIGINT handler that requests an interruption. It is installed
/// without automatic restart, and once a SIGINT has arrived the calling thread
/// is signalled again every few milliseconds, so that a call that started to
/// block just after its last check still returns with EINTR. Those wake-ups
/// go to the thread that installed the handler, since it is the one that runs
/// the computation; blocking calls on any other thread are not woken. A
/// process forked after the call makes its own wake-ups when it calls this
/// again. Throws `std::system_error` if a handler cannot be installed; if the
/// wake-ups cannot be had, interrupts still take effect without them.
void installInterruptHandler();

/// Whether a SIGINT has arrived; once true, it stays true.
inline bool interruptRequested() { return detail::interruptFlag.load(std::memory_order_relaxed); }

/// Throws `Interrupted` if a SIGINT has arrived, on this and every later call.
inline void checkInterrupt() {
  if (interruptRequested()) [[unlikely]]
    throw Interrupted();
}

} // namespace quorvin
