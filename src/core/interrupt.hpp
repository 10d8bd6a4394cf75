// Keyboard interrupts delivered to the running computation as a failure. The
// SIGINT handler only raises a flag; every log call checks it first and throws
// `Interrupted`, so each log call is a point where a run can be stopped.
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
inline std::atomic<bool> interruptRequested{false};
} // namespace detail

/// Installs the SIGINT handler (with SA_RESTART) that requests an interruption.
void installInterruptHandler();

/// Throws `Interrupted` once for each request made since the last throw.
inline void checkInterrupt() {
  if (detail::interruptRequested.load(std::memory_order_relaxed)) [[unlikely]] {
    if (detail::interruptRequested.exchange(false)) throw Interrupted();
  }
}

} // namespace quorvin
