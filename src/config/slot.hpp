// One slot of a configuration under construction: absent, or a content
// computed when first read, at most once, its failure kept (a `Lazy`).
//
//   Slot<int> slot;                                            // absent
//   slot.apply([](const Slot<int>& old) {                      // nothing runs yet
//     return std::optional<int>(old.read() ? *old.read() + 1 : 1);
//   });
//   slot.read();                                               // runs the store: 1
//
// A store is a function of the old slot, or an accepted configuration line
// kept as plain data (`AcceptedValue`). The reader stores millions of lines
// into one slot, so consecutive accepted lines share one content: the line
// numbers and the last value. Only the last value can ever be read, and the
// earlier lines only decide which notes are due. Such a content is extended
// in place only while one version holds it and nothing has read it; any
// other version branches off, the older version becoming its base. A read
// or a release takes one stack frame per branch, and per function store.
#pragma once

#include "log/log.hpp"

#include <cstdint>
#include <memory>
#include <optional>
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

/// The store of an accepted configuration line, kept as data: it yields
/// `value`, and when the old content is present it first notes "overriding
/// existing value" in the option scope `optionLabel` of line `line` under
/// `file`. That scope and its line scope are made only then: a fresh scope
/// that has written nothing behaves the same whenever it is made.
template <class T> struct AcceptedValue {
  T value;
  const Logging& file; ///< copied when the store is kept
  std::uint64_t line;
  std::string_view optionLabel; ///< a text that outlives every store
};

/// One slot of a `ConfigM`: absent, or pending over its earlier content.
/// Copies share the content, which is computed at most once; a failed
/// computation fails again on every later read, running nothing, and a read
/// from inside its own computation throws `std::logic_error`. A slot and its
/// copies are used from one thread, the one that reads the configuration.
template <class T> class Slot {
public:
  /// An absent slot.
  Slot() = default;

  /// The slot's content, computing what is still pending of it.
  [[nodiscard]] const std::optional<T>& read() const {
    static const std::optional<T> absent;
    return content_ ? content_->read() : absent;
  }

  /// Makes this slot `store` applied to its old content, computed when first
  /// read. `store` is an `AcceptedValue<T>`, given as an rvalue, or a function
  /// from the old `Slot<T>` to `std::optional<T>`, which decides whether and
  /// when it reads the old content. Nothing of the old content is read now,
  /// and every other version of the slot keeps its own content.
  // clang-format off
  template <class Store>
    requires std::is_same_v<Store, AcceptedValue<T>> ||
             std::is_invocable_r_v<std::optional<T>, std::remove_cvref_t<Store>&, const Slot<T>&>
  void apply(Store&& store) {
    // clang-format on
    if constexpr (std::is_same_v<Store, AcceptedValue<T>>) {
      if (content_ && content_.use_count() == 1 && content_->extend(store)) return;
      content_ = Content::accepted(std::forward<Store>(store), std::move(*this));
    } else {
      content_ = Content::function(std::forward<Store>(store), std::move(*this));
    }
  }

private:
  class Content;

  std::shared_ptr<Content> content_;
};

template <class T> class Slot<T>::Content {
public:
  struct FunctionTag {};
  struct LinesTag {};

  /// The content of `store` applied to `old`.
  template <class F> static std::shared_ptr<Content> function(F&& store, Slot old) {
    return std::make_shared<Content>(FunctionTag{}, std::forward<F>(store), std::move(old));
  }

  /// The content of `first` stored over `base`.
  static std::shared_ptr<Content> accepted(AcceptedValue<T>&& first, Slot base) {
    return std::make_shared<Content>(LinesTag{}, std::move(first), std::move(base));
  }

  template <class F>
  Content(FunctionTag, F&& store, Slot old)
      : value_(Lazy<std::optional<T>>::defer(
            [store = std::forward<F>(store), old = std::move(old)]() mutable -> std::optional<T> {
              return store(std::as_const(old));
            })) {}

  // The computation reads the lines of the content that holds it.
  Content(LinesTag, AcceptedValue<T>&& first, Slot base)
      : lines_(Lines{std::move(base),
                     first.file,
                     &first.file.record(),
                     first.optionLabel,
                     {first.line},
                     std::move(first.value)}),
        value_(Lazy<std::optional<T>>::defer([this] { return run(); })) {}

  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;

  /// Appends `next` when this content is still pending over accepted lines
  /// that note in the same option scope; says whether it did. Labels are told
  /// apart by address: the reader gives each slot one label, and an equal
  /// label elsewhere only branches.
  bool extend(AcceptedValue<T>& next) {
    if (!lines_ || lines_->optionLabel.data() != next.optionLabel.data() ||
        lines_->optionLabel.size() != next.optionLabel.size() ||
        lines_->fileRecord != &next.file.record())
      return false;
    lines_->lines.push_back(next.line);
    lines_->last = std::move(next.value);
    return true;
  }

  const std::optional<T>& read() const { return value_.get(); }

private:
  struct Lines {
    Slot base; ///< the content before the first line
    Logging file;
    const detail::ScopeRecord* fileRecord; ///< `file` itself, for comparing
    std::string_view optionLabel;
    std::vector<std::uint64_t> lines; ///< oldest first
    T last;
  };

  // Every line reads its old content before it notes anything, so the
  // nested computation would note the lines oldest first: a loop does the
  // same, however many lines there are.
  std::optional<T> run() {
    Lines lines = std::move(*lines_);
    lines_.reset();
    const std::size_t first = lines.base.read().has_value() ? 0 : 1;
    if (first < lines.lines.size()) {
      const auto label = Lazy<std::string>::ready(std::string(lines.optionLabel));
      for (std::size_t i = first; i < lines.lines.size(); ++i)
        noteOverride(lines.file, lines.lines[i], label);
    }
    return std::optional<T>(std::move(lines.last));
  }

  std::optional<Lines> lines_; ///< the accepted lines, until the first read
  Lazy<std::optional<T>> value_;
};

} // namespace quorvin
