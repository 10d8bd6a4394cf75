#include "config/gene_list.hpp"

#include "core/interrupt.hpp"
#include "platform/text_key_hash.hpp"

#include <bit>
#include <limits>
#include <stdexcept>

namespace quorvin {

void GeneList::settle(std::size_t index) const {
  std::atomic<std::uint8_t>& state = state_[index];
  for (;;) {
    std::uint8_t seen = state.load(std::memory_order_acquire);
    if (seen == Ready) return;
    if (seen == Failed) {
      const std::lock_guard<std::mutex> held(failures_->lock);
      for (const auto& [failed, error] : failures_->errors)
        if (failed == index) std::rethrow_exception(error);
      throw std::logic_error("GeneList: a failed warning lost its failure");
    }
    if (seen == Warning) {
      state.wait(Warning, std::memory_order_acquire);
      continue;
    }
    if (!state.compare_exchange_weak(seen, Warning, std::memory_order_acquire)) continue;
    try {
      logLine(scope_, Level::Warn, fill("duplicate value \"{}\"", genes_[index]));
    } catch (...) {
      {
        const std::lock_guard<std::mutex> held(failures_->lock);
        failures_->errors.emplace_back(index, std::current_exception());
      }
      state.store(Failed, std::memory_order_release);
      state.notify_all();
      throw;
    }
    state.store(Ready, std::memory_order_release);
    state.notify_all();
    return;
  }
}

GeneList duplicateWarn(const Logging& scope, const std::vector<std::string>& genes) {
  // Open addressing over the groups' hashes: a group is its first member's
  // position in `genes`, and `repeated` marks the groups of two or more.
  constexpr std::size_t empty = std::numeric_limits<std::size_t>::max();
  const std::size_t capacity = std::bit_ceil(2 * genes.size() + 2);
  std::vector<std::size_t> table(capacity, empty);
  std::vector<std::uint64_t> groupHash;
  std::vector<std::size_t> firstMember;
  std::vector<bool> repeated;
  for (std::size_t i = 0; i < genes.size(); ++i) {
    checkInterrupt();
    const std::uint64_t hash = textKeyHash(genes[i]);
    std::size_t at = static_cast<std::size_t>(hash) & (capacity - 1);
    while (table[at] != empty && groupHash[table[at]] != hash)
      at = (at + 1) & (capacity - 1);
    if (table[at] == empty) {
      table[at] = firstMember.size();
      groupHash.push_back(hash);
      firstMember.push_back(i);
      repeated.push_back(false);
    } else {
      repeated[table[at]] = true;
    }
  }
  table = {};
  groupHash = {};

  std::vector<std::string> kept;
  kept.reserve(firstMember.size());
  auto state = std::make_unique<std::atomic<std::uint8_t>[]>(firstMember.size());
  for (std::size_t group = 0; group < firstMember.size(); ++group) {
    checkInterrupt();
    kept.push_back(genes[firstMember[group]]);
    state[group].store(repeated[group] ? GeneList::Repeated : GeneList::Ready,
                       std::memory_order_relaxed);
  }
  return GeneList(scope, std::move(kept), std::move(state));
}

} // namespace quorvin
