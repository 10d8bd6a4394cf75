/*
 * Drops repeated genes while keeping one state per kept gene, and logs a repeated gene's warning
 * only on its first read. Later reads of that gene return directly, or rethrow the warning's
 * stored failure.
 */
#include "config/gene_list.hpp"

#include "core/interrupt.hpp"
#include "platform/text_key_hash.hpp"

#include <bit>
#include <limits>
#include <stdexcept>

namespace quorvin {

void GeneList::settle(std::size_t index) const {
  State& state = state_[index];
  if (state == Ready) return;
  if (state == Warning)
    throw std::logic_error("GeneList: a gene is read by its own duplicate warning");
  if (state == Failed) {
    for (const auto& [failed, error] : failures_)
      if (failed == index) std::rethrow_exception(error);
    throw std::logic_error("GeneList: a failed warning lost its failure");
  }
  // Marked before logging, so a read of this gene from inside the log call hits the check above
  // instead of logging again.
  state = Warning;
  try {
    logLine(scope_, Level::Warn, fill("duplicate value \"{}\"", genes_[index]));
  } catch (...) {
    // The failure is kept so every later read rethrows it rather than logging again.
    failures_.emplace_back(index, std::current_exception());
    state = Failed;
    throw;
  }
  state = Ready;
}

GeneList duplicateWarn(const Logging& scope, const std::vector<std::string>& genes) {
  // Open addressing over the groups' hashes: a group is its first member's
  // position in `genes`, and `repeated` marks the groups of two or more.
  constexpr std::size_t empty = std::numeric_limits<std::size_t>::max();
  // A power of two at least twice the count keeps probe chains short and lets the mask replace a
  // modulo; three genes give 8 slots.
  const std::size_t capacity = std::bit_ceil(2 * genes.size() + 2);
  std::vector<std::size_t> table(capacity, empty);
  std::vector<std::uint64_t> groupHash;
  std::vector<std::size_t> firstMember;
  std::vector<bool> repeated;
  for (std::size_t i = 0; i < genes.size(); ++i) {
    checkInterrupt();
    const std::uint64_t hash = textKeyHash(genes[i]);
    std::size_t at = static_cast<std::size_t>(hash) & (capacity - 1);
    // Linear probing, and groups match by hash alone: {"A","B","A"} gives group 0 for "A" and
    // group 1 for "B", and the third gene marks group 0 repeated.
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
  // The table and hashes are released before the kept copies are made.
  table = {};
  groupHash = {};

  std::vector<std::string> kept;
  kept.reserve(firstMember.size());
  std::vector<GeneList::State> state;
  state.reserve(firstMember.size());
  for (std::size_t group = 0; group < firstMember.size(); ++group) {
    checkInterrupt();
    kept.push_back(genes[firstMember[group]]);
    state.push_back(repeated[group] ? GeneList::Repeated : GeneList::Ready);
  }
  return GeneList(scope, std::move(kept), std::move(state));
}

} // namespace quorvin
