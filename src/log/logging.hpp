// Log scopes: the root scope of a run and the nested scopes under it, each
// with its own message count and a label shown on every line logged in it or
// in a scope nested in it.
//
//   withLogging(err, Level::Note, 20, [&](const Logging& root) {
//     return withLogScope(root, 0, [&] { return path.string(); }, [&](const Logging& file) {
//       logLine(file, Level::Note, "loading");    // NOTE: config.txt => loading
//       return read(file, path);
//     });
//   });
//
// A nested scope is made when a log call first uses it and its label is
// evaluated when the first line carrying it is rendered, so opening scopes
// that never log costs one small record each and evaluates nothing. Log calls
// are in "log/log_call.hpp"; "log/log.hpp" gathers both.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/interrupt.hpp"
#include "core/lazy.hpp"
#include "log/level.hpp"
#include "log/logger.hpp"
#include "log/output.hpp"
#include "log/texts.hpp"

namespace quorvin {

/// The labels of a scope and of its enclosing scopes, outermost first; the
/// root's prefix is empty. Each label is evaluated when first rendered.
class Prefix {
public:
  /// The empty prefix of the root scope.
  Prefix() = default;

  /// This prefix followed by `label`, still unevaluated.
  Prefix then(Lazy<std::string> label) const;

  /// Appends `scopeSeparator` and the label for each scope from the outermost,
  /// then runs `next` on `out`; evaluates labels not evaluated yet.
  template <class Step> void operator()(std::string& out, Step&& next) const {
    appendLabels(out);
    std::invoke(std::forward<Step>(next), out);
  }

private:
  struct Node;
  void appendLabels(std::string& out) const;

  std::shared_ptr<const Node> last_;
};

/// The step that ends the labels part of a line: appends `messageSeparator`.
inline void renderSeparatorStep(std::string& out) { out += messageSeparator; }

/// The head of a line at `level` in a scope with `prefix`: the level word,
/// the labels and `messageSeparator`. Evaluates pending labels, which may log.
std::string renderLineHead(Level level, const Prefix& prefix);

class Logging;

namespace detail {

/// The fields of one made scope; never changed once made.
struct ScopeRecord;

} // namespace detail

/// A cheap copyable handle to one log scope, which may still be pending: it is
/// made, once, by the first use of any of its fields. Copies share the scope.
class Logging {
public:
  /// A handle to the scope that `record` makes; used by `withLogging` and `withLogScope`.
  explicit Logging(Lazy<detail::ScopeRecord> record) : record_(std::move(record)) {}

  /// The enclosing scope; absent for the root.
  const std::optional<Logging>& parent() const;
  /// The level offset of the scope.
  std::int64_t depth() const;
  /// The scope's own message count.
  CounterCell& counter() const;
  /// The run's logger cell, shared by every scope of the run.
  LoggerCell& logger() const;
  /// The labels from the root down to this scope.
  const Prefix& prefix() const;

  /// All fields, making the scope if it is still pending.
  const detail::ScopeRecord& record() const { return record_.get(); }

private:
  Lazy<detail::ScopeRecord> record_;
};

namespace detail {

struct ScopeRecord {
  std::optional<Logging> parent;
  std::int64_t depth;
  mutable CounterCell counter;
  std::shared_ptr<LoggerCell> logger;
  Prefix prefix;
  // `admissionLimit` of each level shifted by `depth`, made once from the
  // fixed settings, so that a call turned away decides with one comparison.
  std::array<std::int64_t, 6> threshold{};

  ScopeRecord(std::optional<Logging> parentScope, std::int64_t scopeDepth,
              std::shared_ptr<LoggerCell> loggerCell, Prefix labels);
};

/// Whether a log call at `level` in the scope `fields` gets past the verbosity
/// filter and the limit pre-check.
inline bool mayLog(const ScopeRecord& fields, Level level) {
  return fields.counter.load(std::memory_order_relaxed) <=
         fields.threshold[static_cast<std::size_t>(levelPosition(level))];
}

/// The root scope of a run with `logger`.
Logging makeRootScope(const Logger& logger);

/// A pending child of `parent`; reads nothing of `parent` until first used.
Logging makePendingScope(const Logging& parent, std::int64_t depthIncrement,
                         Lazy<std::string> label);

/// A scope label in its on-demand form: texts are kept as they are, callables
/// are run when the label is first rendered.
template <class Label> Lazy<std::string> toLabel(Label&& label) {
  using Plain = std::remove_cvref_t<Label>;
  if constexpr (std::same_as<Plain, Lazy<std::string>>) {
    return label;
  } else if constexpr (std::is_convertible_v<Label&&, std::string_view>) {
    return Lazy<std::string>::ready(std::string(std::string_view(label)));
  } else {
    static_assert(
        std::is_invocable_r_v<std::string, Plain&>,
        "withLogScope: a label is a text, a Lazy<std::string> or a callable returning a text");
    return Lazy<std::string>::defer(Plain(std::forward<Label>(label)));
  }
}

} // namespace detail

inline const std::optional<Logging>& Logging::parent() const { return record().parent; }
inline std::int64_t Logging::depth() const { return record().depth; }
inline CounterCell& Logging::counter() const { return record().counter; }
inline LoggerCell& Logging::logger() const { return *record().logger; }
inline const Prefix& Logging::prefix() const { return record().prefix; }

/// Runs `action` with the root scope of a run that writes to `output`, then
/// flushes `output` on every path (never closing it) and returns `action`'s
/// result or passes its failure on; a failed flush is passed on instead, and
/// after the flush `Interrupted` is thrown in place of either if a keyboard
/// interrupt has arrived, even one that `action` never saw.
template <class Action>
std::invoke_result_t<Action, const Logging&>
withLogging(OutputStream& output, Level verbosity, std::int64_t messageLimit, Action&& action) {
  using Result = std::invoke_result_t<Action, const Logging&>;
  const Logging root = detail::makeRootScope(makeLogger(verbosity, messageLimit, output));
  const auto finish = [&output] {
    output.flush();
    checkInterrupt();
  };
  if constexpr (std::is_void_v<Result>) {
    try {
      std::invoke(std::forward<Action>(action), root);
    } catch (...) {
      finish();
      throw;
    }
    finish();
  } else {
    Result result = [&]() -> Result {
      try {
        return std::invoke(std::forward<Action>(action), root);
      } catch (...) {
        finish();
        throw;
      }
    }();
    finish();
    if constexpr (std::is_reference_v<Result>)
      return std::forward<Result>(result);
    else
      return result;
  }
}

/// Runs `body` with a new child scope of `parent` whose depth is the parent's
/// plus `depthIncrement` and whose label is `label` (a text, a callable giving
/// one, or a `Lazy<std::string>`), and returns what `body` returns. Writes and
/// evaluates nothing itself.
template <class Label, class Body>
decltype(auto) withLogScope(const Logging& parent, std::int64_t depthIncrement, Label&& label,
                            Body&& body) {
  const Logging child =
      detail::makePendingScope(parent, depthIncrement, detail::toLabel(std::forward<Label>(label)));
  return std::invoke(std::forward<Body>(body), child);
}

} // namespace quorvin
