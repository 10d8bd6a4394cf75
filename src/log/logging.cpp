#include "log/logging.hpp"

#include <limits>
#include <vector>

namespace quorvin {

struct Prefix::Node {
  std::shared_ptr<const Node> outer;
  Lazy<std::string> label;
  std::size_t size; // labels up to and including this one
};

Prefix Prefix::then(Lazy<std::string> label) const {
  Prefix next;
  const std::size_t count = last_ ? last_->size + 1 : 1;
  next.last_ = std::make_shared<const Node>(Node{last_, std::move(label), count});
  return next;
}

void Prefix::appendLabels(std::string& out) const {
  if (!last_) return;
  // The chain runs from the innermost label outwards; lines show it the other
  // way round. Scopes are rarely deeper than a handful.
  constexpr std::size_t inlineDepth = 16;
  const Node* inlineNodes[inlineDepth];
  std::vector<const Node*> manyNodes;
  const Node** nodes = inlineNodes;
  if (last_->size > inlineDepth) {
    manyNodes.resize(last_->size);
    nodes = manyNodes.data();
  }
  std::size_t count = 0;
  for (const Node* node = last_.get(); node != nullptr; node = node->outer.get())
    nodes[count++] = node;
  while (count > 0) {
    out += scopeSeparator;
    out += nodes[--count]->label.get();
  }
}

std::string renderLineHead(Level level, const Prefix& prefix) {
  std::string head;
  head.reserve(224);
  head += levelWord(level);
  prefix(head, renderSeparatorStep);
  return head;
}

namespace detail {

namespace {

/// `a + b`, held at the nearest end of the range instead of overflowing; every
/// depth that far out gives `Trace` all the same.
std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max()
               : std::numeric_limits<std::int64_t>::min();
}

} // namespace

ScopeRecord::ScopeRecord(std::optional<Logging> parentScope, std::int64_t scopeDepth,
                         std::shared_ptr<LoggerCell> loggerCell, Prefix labels)
    : parent(std::move(parentScope)), depth(scopeDepth), logger(std::move(loggerCell)),
      prefix(std::move(labels)) {
  for (std::size_t position = 0; position < threshold.size(); ++position)
    threshold[position] =
        admissionLimit(effectiveLevel(static_cast<Level>(position), depth), logger->settings());
}

Logging makeRootScope(const Logger& logger) {
  return Logging(Lazy<ScopeRecord>::ready(
      ScopeRecord{std::nullopt, 0, std::make_shared<LoggerCell>(logger), Prefix()}));
}

Logging makePendingScope(const Logging& parent, std::int64_t depthIncrement,
                         Lazy<std::string> label) {
  return Logging(Lazy<ScopeRecord>::defer([parent, depthIncrement, label] {
    const ScopeRecord& outer = parent.record();
    return ScopeRecord{parent, saturatingSum(outer.depth, depthIncrement), outer.logger,
                       outer.prefix.then(label)};
  }));
}

} // namespace detail

} // namespace quorvin
