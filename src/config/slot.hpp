// One slot of a configuration under construction: absent, or the content that
// a sequence of stores gives, each store computed at most once and only when
// its result is first needed.
//
//   Slot<int> slot;                                            // absent
//   slot = slot.pending([](const Slot<int>& old) {             // nothing runs yet
//     return std::optional<int>(old.read() ? *old.read() + 1 : 1);
//   });
//   slot.read();                                               // runs the store: 1
//
// Every version of a slot that grew by appending shares one list of stores, so
// a store costs one list entry rather than a node and a closure. The store of
// an accepted configuration line is kept as plain data (`AcceptedValue`), and
// a run of such stores is computed by a loop, oldest first, which is the order
// the nested computation would take, since each of them reads its old content
// before doing anything else.
#pragma once

#include "core/interrupt.hpp"
#include "log/log.hpp"

#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvin {

/// The label of the scope of configuration line `line`: "line <line>".
[[nodiscard]] std::string lineLabel(std::uint64_t line);

/// Logs the NOTE "overriding existing value" in the option scope
/// `optionLabel` of line `line`, made now under `file`.
void noteOverride(const Logging& file, std::uint64_t line, const Lazy<std::string>& optionLabel);

template <class T> class Slot;

/// The store function of an accepted configuration line, kept as data: it
/// yields `value`, and when the old content is present it first notes
/// "overriding existing value" in the option scope `optionLabel` of line
/// `line` under `file`. That scope and its line scope are made only then: a
/// fresh scope that has written nothing behaves the same whenever it is made.
template <class T> struct AcceptedValue {
  T value;
  Logging file;
  std::uint64_t line;
  std::string_view optionLabel; ///< a text that outlives every store
};

namespace detail {

/// The stores of a slot, oldest first, after the content of an earlier list
/// (the versions this list branched from), if any.
template <class T> class StoreList : public std::enable_shared_from_this<StoreList<T>> {
public:
  StoreList(std::shared_ptr<StoreList> earlier, std::size_t earlierCount)
      : earlier_(std::move(earlier)), earlierCount_(earlierCount) {}
  StoreList(const StoreList&) = delete;
  StoreList& operator=(const StoreList&) = delete;

  // Releases a chain of branched lists one by one: a recursive release would
  // overflow the stack on a long chain.
  ~StoreList() {
    std::shared_ptr<StoreList> next = std::move(earlier_);
    while (next && next.use_count() == 1)
      next = std::move(next->earlier_);
  }

  [[nodiscard]] std::size_t size() const { return entries_.size(); }

  void append(AcceptedValue<T> store) {
    if (sites_.empty() || sites_.back().optionLabel.data() != store.optionLabel.data() ||
        &sites_.back().file.record() != &store.file.record()) {
      if (sites_.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("Slot: too many note scopes");
      sites_.push_back(Site{std::move(store.file), store.optionLabel,
                            Lazy<std::string>::ready(std::string(store.optionLabel))});
    }
    entries_.push_back(Entry{std::optional<T>(std::move(store.value)), store.line,
                             static_cast<std::uint32_t>(sites_.size() - 1), State::Pending, false});
  }

  template <class F> void append(F store) {
    functions_.push_back(std::make_unique<FunctionOf<F>>(std::move(store)));
    entries_.push_back(
        Entry{std::nullopt, functions_.size() - 1, 0, State::Pending, /*general=*/true});
  }

  /// The content after the stores up to and including the one at `index`.
  const std::optional<T>& contentAt(std::size_t index) {
    Entry& entry = entries_[index];
    if (entry.state == State::Done) return entry.content;
    if (entry.state != State::Pending) return settled(index);
    if (entry.general) return runFunction(index);
    return runAccepted(index);
  }

  const std::shared_ptr<StoreList>& earlier() const { return earlier_; }
  std::size_t earlierCount() const { return earlierCount_; }

private:
  enum class State : std::uint8_t { Pending, Running, Done, Failed };

  struct Entry {
    std::optional<T> content; ///< the accepted value, or the function's result
    std::uint64_t ref;        ///< the line of an accepted value, else its function's index
    std::uint32_t site;       ///< where an accepted value notes an override
    State state;
    bool general;
  };
  /// Where accepted values note an override; the label is made once for all.
  struct Site {
    Logging file;
    std::string_view optionLabel;
    Lazy<std::string> label;
  };
  struct Failure {
    std::size_t first;
    std::size_t last;
    std::exception_ptr error;
  };
  /// A store given as a function of the old slot.
  struct Function {
    virtual ~Function() = default;
    virtual std::optional<T> run(const Slot<T>& old) = 0;
  };
  template <class F> struct FunctionOf final : Function {
    explicit FunctionOf(F f) : function(std::move(f)) {}
    std::optional<T> run(const Slot<T>& old) override { return function(old); }
    F function;
  };
  /// A stretch of pending accepted values, `first` to `last`, of one list.
  struct Run {
    StoreList* list;
    std::size_t first;
    std::size_t last;
  };

  const std::optional<T>& settled(std::size_t index) {
    if (entries_[index].state == State::Running)
      throw std::logic_error("Slot: a store's content is needed by its own computation");
    for (const Failure& failure : failures_)
      if (failure.first <= index && index <= failure.last) std::rethrow_exception(failure.error);
    throw std::logic_error("Slot: a failed store lost its failure");
  }

  // The old content is the slot before this store: this list's earlier
  // entries, or the list it branched from.
  const std::optional<T>& runFunction(std::size_t index) {
    Entry& entry = entries_[index];
    entry.state = State::Running;
    std::unique_ptr<Function> function = std::move(functions_[entry.ref]);
    try {
      entry.content = function->run(Slot<T>::version(this->shared_from_this(), index));
    } catch (...) {
      entry.state = State::Failed;
      failures_.push_back(Failure{index, index, std::current_exception()});
      throw;
    }
    entry.state = State::Done;
    return entry.content;
  }

  // Every accepted value reads its old content before anything else, so the
  // pending ones just before this one run first, oldest first, in a loop.
  const std::optional<T>& runAccepted(std::size_t index) {
    std::vector<Run> runs; // newest first
    bool oldIsPresent = false;
    try {
      runs.push_back(Run{this, index, index});
      for (;;) {
        Run& run = runs.back();
        while (run.first > 0 && run.list->isPendingAccepted(run.first - 1)) {
          checkInterrupt();
          --run.first;
        }
        if (run.first > 0) {
          oldIsPresent = run.list->contentAt(run.first - 1).has_value();
          break;
        }
        StoreList* earlier = run.list->earlier_.get();
        if (earlier == nullptr) break;
        const std::size_t last = run.list->earlierCount_ - 1;
        if (!earlier->isPendingAccepted(last)) {
          oldIsPresent = earlier->contentAt(last).has_value();
          break;
        }
        runs.push_back(Run{earlier, last, last});
      }
    } catch (...) {
      // The old content failed, and so does every store that needed it.
      failAll(runs, runs.size(), 0, std::current_exception());
      throw;
    }
    for (std::size_t r = runs.size(); r-- > 0;) {
      const Run& run = runs[r];
      for (std::size_t i = run.first; i <= run.last; ++i) {
        Entry& entry = run.list->entries_[i];
        try {
          checkInterrupt();
          entry.state = State::Running;
          if (oldIsPresent) {
            const Site& site = run.list->sites_[entry.site];
            noteOverride(site.file, entry.ref, site.label);
          }
        } catch (...) {
          failAll(runs, r + 1, i, std::current_exception());
          throw;
        }
        entry.state = State::Done;
        oldIsPresent = true;
      }
    }
    return entries_[index].content;
  }

  bool isPendingAccepted(std::size_t index) const {
    const Entry& entry = entries_[index];
    return entry.state == State::Pending && !entry.general;
  }

  // Marks as failed the entries from `from` in run `runs[count - 1]` and every
  // newer run, which waited on it.
  static void failAll(std::vector<Run>& runs, std::size_t count, std::size_t from,
                      const std::exception_ptr& error) {
    for (std::size_t r = 0; r < count; ++r) {
      Run& run = runs[r];
      const std::size_t first = r + 1 == count ? std::max(from, run.first) : run.first;
      for (std::size_t i = first; i <= run.last; ++i)
        run.list->entries_[i].state = State::Failed;
      run.list->failures_.push_back(Failure{first, run.last, error});
    }
  }

  std::shared_ptr<StoreList> earlier_;
  std::size_t earlierCount_;
  std::deque<Entry> entries_; // a deque: appends never move the entries read so far
  std::vector<Site> sites_;
  std::vector<std::unique_ptr<Function>> functions_;
  std::vector<Failure> failures_;
};

} // namespace detail

/// One slot of a `ConfigM`: absent, or pending over its earlier content.
/// Copies share the content, which is computed at most once; a failed
/// computation fails again on every later read, running nothing. A slot and
/// its copies are used from one thread, the one that reads the configuration.
template <class T> class Slot {
public:
  /// An absent slot.
  Slot() = default;

  /// The slot's content, computing what is still pending of it.
  [[nodiscard]] const std::optional<T>& read() const {
    static const std::optional<T> absent;
    return list_ ? list_->contentAt(count_ - 1) : absent;
  }

  /// A slot whose content is `store` applied to this slot, computed when first
  /// read. `store` is an `AcceptedValue<T>` or a function from the old
  /// `Slot<T>` to `std::optional<T>`, which decides whether and when it reads
  /// the old content. Nothing of this slot is read now.
  // clang-format off
  template <class Store>
    requires std::is_same_v<Store, AcceptedValue<T>> ||
             std::is_invocable_r_v<std::optional<T>, Store&, const Slot<T>&>
  [[nodiscard]] Slot pending(Store store) const {
    // clang-format on
    std::shared_ptr<detail::StoreList<T>> list = list_;
    // Appending in place is safe when this version is the list's newest: the
    // older versions sharing the list never look past their own count.
    if (!list || count_ != list->size())
      list = std::make_shared<detail::StoreList<T>>(list_, count_);
    list->append(std::move(store));
    return Slot(list, list->size());
  }

private:
  friend class detail::StoreList<T>;

  Slot(std::shared_ptr<detail::StoreList<T>> list, std::size_t count)
      : list_(std::move(list)), count_(count) {}

  /// The version of the slot that holds the first `count` stores of `list`.
  static Slot version(std::shared_ptr<detail::StoreList<T>> list, std::size_t count) {
    if (count > 0) return Slot(std::move(list), count);
    return Slot(list->earlier(), list->earlierCount());
  }

  std::shared_ptr<detail::StoreList<T>> list_;
  std::size_t count_ = 0; ///< how many of the list's stores this version holds
};

} // namespace quorvin
