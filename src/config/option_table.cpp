#include "config/option_table.hpp"

#include "codec/combinators.hpp"
#include "codec/number.hpp"
#include "codec/switch.hpp"
#include "codec/text.hpp"
#include "codec/words.hpp"
#include "core/interrupt.hpp"

namespace quorvin {
namespace {

/// The start genes: one or more words separated by runs of whitespace, ending
/// with a word.
const auto geneListValue =
    compose(oneOrMore(refineValue(wordToken(U' ', isWhitespace), textValue)), fullyConsumed());

const auto doubleValue = compose(doubleToken, fullyConsumed());
const auto intValue = compose(intToken, fullyConsumed());

/// The genes as owned texts, copied one at a time: a list of millions of genes
/// takes long enough to copy that the copy is an interruption point.
template <class Genes> std::vector<std::string> copyInterruptibly(const Genes& genes) {
  std::vector<std::string> copy;
  copy.reserve(genes.size());
  for (const auto& gene : genes) {
    checkInterrupt();
    copy.emplace_back(gene);
  }
  return copy;
}

} // namespace

std::optional<std::string> parseText(std::string_view value) {
  if (auto text = firstMatch(textValue, Text(value))) return std::string(*text);
  return std::nullopt;
}

std::optional<std::vector<std::string>> parseGenes(std::string_view value) {
  auto words = firstMatch(geneListValue, Text(value));
  if (!words) return std::nullopt;
  return copyInterruptibly(*words);
}

std::optional<double> parseDouble(std::string_view value) {
  return firstMatch(doubleValue, Text(value));
}

std::optional<std::int64_t> parseInt(std::string_view value) {
  return firstMatch(intValue, Text(value));
}

/// A switch is "True" or "False" and nothing after it.
std::optional<bool> parseSwitch(std::string_view value) {
  auto token = parseBoolToken(Text(value));
  if (!token || token.value().leftover.isPresent()) return std::nullopt;
  return token.value().value;
}

Lazy<GeneList> checkDuplicates(const Logging& step, const Slot<std::vector<std::string>>& genes) {
  return Lazy<GeneList>::defer([step, genes] { return duplicateWarn(step, *genes.read()); });
}

void readThrough(const Lazy<GeneList>& genes) {
  const GeneList& list = genes.get();
  for (std::size_t i = 0; i < list.size(); ++i) {
    checkInterrupt();
    (void)list[i];
  }
}

} // namespace quorvin
