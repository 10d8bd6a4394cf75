// A value computed at most once, when first needed, and then kept. Copies of a
// `Lazy` share the one value, so whichever copy asks first computes it for all.
// A computation that fails is not run again: its failure is kept instead, and
// every later `get()` throws it.
//
//   auto table = Lazy<Table>::defer([&] { return loadTable(scope, path); });
//   ...                                   // nothing has been read yet
//   const Table& t = table.get();         // reads the file, once
//
// One allocation per value holds the state word, the thunk and the value. The
// thunk is destroyed as soon as the value or the failure is kept, so whatever
// it captured is released early, also when the computation ends because of a
// keyboard interrupt. Threads that race on `get()` agree: one computes, the
// others wait on the state word (C++20 atomic wait) and then read the kept
// value or throw the kept failure.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

namespace quorvin {

namespace detail {

/// The shared cell of a `Lazy<T>`: its state, its value or failure and, in the
/// derived `LazyThunkCell`, the computation that is still to run.
template <class T> class LazyCell {
public:
  enum State : unsigned char { Pending, Running, Done, Failed };

  explicit LazyCell(State initial) : state_(initial) {}
  LazyCell(const LazyCell&) = delete;
  LazyCell& operator=(const LazyCell&) = delete;
  virtual ~LazyCell() = default;

  const T& get() {
    if (state_.load(std::memory_order_acquire) == Done) [[likely]]
      return *value_;
    return getSlow();
  }

  bool isComputed() const { return state_.load(std::memory_order_acquire) == Done; }

protected:
  /// Runs the computation, once; may throw.
  virtual T run() = 0;
  /// Destroys the computation once its value or failure is kept.
  virtual void release() noexcept = 0;

  template <class... Args> void emplace(Args&&... args) {
    value_.emplace(std::forward<Args>(args)...);
  }

private:
  const T& getSlow() {
    const std::thread::id self = std::this_thread::get_id();
    for (;;) {
      State seen = state_.load(std::memory_order_acquire);
      if (seen == Done) return *value_;
      if (seen == Failed) std::rethrow_exception(failure_);
      if (seen == Running) {
        // Waiting for our own computation would never end.
        if (runner_.load(std::memory_order_relaxed) == self)
          throw std::logic_error("Lazy::get: the value is needed by its own computation");
        state_.wait(Running, std::memory_order_acquire);
        continue;
      }
      if (!state_.compare_exchange_weak(seen, Running, std::memory_order_acquire)) continue;
      runner_.store(self, std::memory_order_relaxed);
      try {
        value_.emplace(run());
      } catch (...) {
        failure_ = std::current_exception();
        release();
        runner_.store(std::thread::id(), std::memory_order_relaxed);
        state_.store(Failed, std::memory_order_release);
        state_.notify_all();
        throw;
      }
      release();
      runner_.store(std::thread::id(), std::memory_order_relaxed);
      state_.store(Done, std::memory_order_release);
      state_.notify_all();
      return *value_;
    }
  }

  std::atomic<State> state_;
  std::atomic<std::thread::id> runner_{};
  std::optional<T> value_;
  std::exception_ptr failure_; // set once, before the state becomes Failed
};

template <class T> class LazyReadyCell final : public LazyCell<T> {
public:
  explicit LazyReadyCell(T value) : LazyCell<T>(LazyCell<T>::Done) {
    this->emplace(std::move(value));
  }

private:
  T run() override { throw std::logic_error("Lazy: a ready value has no computation"); }
  void release() noexcept override {}
};

template <class T, class F> class LazyThunkCell final : public LazyCell<T> {
public:
  explicit LazyThunkCell(F thunk) : LazyCell<T>(LazyCell<T>::Pending), thunk_(std::move(thunk)) {}

private:
  T run() override { return static_cast<T>((*thunk_)()); }
  void release() noexcept override { thunk_.reset(); }

  std::optional<F> thunk_;
};

} // namespace detail

/// A value of type `T` computed at most once, on the first `get()`; copies share it.
template <class T> class Lazy {
public:
  /// A pending value computed by `thunk()` when first needed; nothing runs now.
  template <class F>
  requires std::is_invocable_r_v<T, F&>
  static Lazy defer(F thunk) {
    return Lazy(std::make_shared<detail::LazyThunkCell<T, F>>(std::move(thunk)));
  }

  /// An already computed value.
  static Lazy ready(T value) {
    return Lazy(std::make_shared<detail::LazyReadyCell<T>>(std::move(value)));
  }

  /// The value, computed by the first caller; if the computation throws, that
  /// exception is kept and thrown by this and every later `get()`, which run
  /// nothing; a `get()` from inside the value's own computation throws
  /// `std::logic_error`.
  const T& get() const { return cell_->get(); }

  /// Whether the value has been computed and kept.
  bool isComputed() const { return cell_->isComputed(); }

private:
  explicit Lazy(std::shared_ptr<detail::LazyCell<T>> cell) : cell_(std::move(cell)) {}

  std::shared_ptr<detail::LazyCell<T>> cell_;
};

} // namespace quorvin
