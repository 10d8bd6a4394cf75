// The start genes after the duplicate check: one gene per group of genes with
// equal `textKeyHash`, in the order of the groups' first members. A repeated
// gene warns `duplicate value "<gene>"` when it is first read, not before.
//
//   GeneList genes = duplicateWarn(scope, {"A", "B", "A"});  // logs nothing
//   genes[0];                     // WARNING: ... => duplicate value "A"
//   for (const std::string& gene : genes) use(gene);         // warns no more
//
// The genes sit in one vector beside one state byte each, so a list of
// millions of genes is a handful of heap objects.
#pragma once

#include "core/index_iterator.hpp"
#include "log/log.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace quorvin {

/// A non-empty list of genes, each read through `operator[]`, which writes a
/// repeated gene's warning on its first read. It is read from one thread, the
/// one that logs.
class GeneList {
public:
  using Iterator = IndexIterator<GeneList>;

  // Copies would each warn once: the list is moved, never copied.
  GeneList(const GeneList&) = delete;
  GeneList& operator=(const GeneList&) = delete;
  GeneList(GeneList&&) = default;
  GeneList& operator=(GeneList&&) = default;
  ~GeneList() = default;

  /// The number of genes.
  [[nodiscard]] std::size_t size() const { return genes_.size(); }

  /// The gene at `index`; the first read of a repeated gene first logs its
  /// warning, and a failure of that log call fails every later read of it. A
  /// read of a gene from inside its own warning throws `std::logic_error`.
  const std::string& operator[](std::size_t index) const {
    if (state_[index] != Ready) [[unlikely]]
      settle(index);
    return genes_[index];
  }

  [[nodiscard]] Iterator begin() const { return Iterator(this, 0); }
  [[nodiscard]] Iterator end() const { return Iterator(this, genes_.size()); }

private:
  friend GeneList duplicateWarn(const Logging& scope, const std::vector<std::string>& genes);

  enum State : std::uint8_t { Ready, Repeated, Warning, Failed };

  GeneList(Logging scope, std::vector<std::string> genes, std::vector<State> state)
      : scope_(std::move(scope)), genes_(std::move(genes)), state_(std::move(state)) {}

  void settle(std::size_t index) const;

  Logging scope_;
  std::vector<std::string> genes_;
  mutable std::vector<State> state_;
  /// The failure of each failed warning, by gene index.
  mutable std::vector<std::pair<std::size_t, std::exception_ptr>> failures_;
};

/// `genes` with every repeat of a gene dropped, grouped by `textKeyHash`; the
/// first member of each group of two or more warns `duplicate value "<gene>"`
/// in `scope` when it is first read. Nothing is logged now.
[[nodiscard]] GeneList duplicateWarn(const Logging& scope, const std::vector<std::string>& genes);

} // namespace quorvin
