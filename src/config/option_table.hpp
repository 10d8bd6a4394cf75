// The 14 configuration options, one row each, in field order: the one place
// that ties a key to its option scope, its parser, its `ConfigM` slot, its
// `Config` field and the report of that field. The reader's lookup, the
// resolution and the program's reads all walk this table.
//
//   forEachOption([&](const auto& row) { readSetting(config, row); });
//   findOption("drug", [&](const auto& row) { ... });  // false for other keys
#pragma once

#include "config/config.hpp"
#include "config/gene_list.hpp"
#include "core/interrupt.hpp"
#include "log/log.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvin {

/// One option: a line's `key` stores its value, read by `parse`, through
/// `slot`; the resolution turns the slot's content into `field` with `finish`
/// in a scope `optionLabel`, the same label as the option scope of each line.
template <class SlotValue, class FieldValue> struct OptionRow {
  using Field = FieldValue;

  std::string_view key;
  std::string_view optionLabel;
  /// The value of a line's value text, or nothing when it is invalid.
  std::optional<SlotValue> (*parse)(std::string_view value);
  OptionSlot<SlotValue> slot;
  ConfigField<FieldValue> Config::*field;
  /// The field's name and source line in the report of reading it unset.
  std::string_view fieldName;
  int sourceLine;
  /// The field's value, given the resolution step's scope and the slot, which
  /// holds a value.
  FieldValue (*finish)(const Logging& step, const Slot<SlotValue>& slot);
};

/// The texts, numbers and switches keep their slot's value as it is.
template <class T> T keepValue(const Logging&, const Slot<T>& slot) { return *slot.read(); }

/// The start genes: the duplicate check, deferred until the field is read.
/// It shares the slot's genes rather than copying them.
[[nodiscard]] Lazy<GeneList> checkDuplicates(const Logging& step,
                                             const Slot<std::vector<std::string>>& genes);

/// The parsers of the value texts: the whole text must be one value.
[[nodiscard]] std::optional<std::string> parseText(std::string_view value);
[[nodiscard]] std::optional<std::vector<std::string>> parseGenes(std::string_view value);
[[nodiscard]] std::optional<double> parseDouble(std::string_view value);
[[nodiscard]] std::optional<std::int64_t> parseInt(std::string_view value);
[[nodiscard]] std::optional<bool> parseSwitch(std::string_view value);

/// A row whose field keeps the slot's value as it is.
template <class T> using PlainRow = OptionRow<T, T>;

// The source lines (215 to 228) are fixed texts of each field's report, not
// places in this source tree.
// clang-format off
inline constexpr std::tuple optionTable{
    //  key, option scope label, parser, slot, field, report's field name and line, finish
    PlainRow<std::string>{"drug", "drug option", parseText, {&ConfigM::drug},
                          &Config::drug, "drug", 215, keepValue},
    OptionRow<std::vector<std::string>, Lazy<GeneList>>{
                          "genesInitial", "genesInitial option", parseGenes, {&ConfigM::genes},
                          &Config::genes, "genes", 216, checkDuplicates},
    PlainRow<std::string>{"aliasesFile", "aliasesFile option", parseText, {&ConfigM::aliasesFile},
                          &Config::aliasesFile, "aliasesFile", 217, keepValue},
    PlainRow<std::string>{"relationsFile", "relationsFile option", parseText, {&ConfigM::relationsFile},
                          &Config::relationsFile, "relationsFile", 218, keepValue},
    PlainRow<std::string>{"gi50sFile", "gi50sFile option", parseText, {&ConfigM::gi50sFile},
                          &Config::gi50sFile, "gi50sFile", 219, keepValue},
    PlainRow<std::string>{"copiesFile", "copiesFile option", parseText, {&ConfigM::copiesFile},
                          &Config::copiesFile, "copiesFile", 220, keepValue},
    PlainRow<std::string>{"expressionsFile", "expressionsFile option", parseText, {&ConfigM::expressionsFile},
                          &Config::expressionsFile, "expressionsFile", 221, keepValue},
    PlainRow<double>{"angleCutoff", "angleCutoff option", parseDouble, {&ConfigM::angleCutoff},
                     &Config::angleCutoff, "angleCutoff", 222, keepValue},
    PlainRow<std::int64_t>{"stepsCutoff", "stepsCutoff option", parseInt, {&ConfigM::stepsCutoff},
                           &Config::stepsCutoff, "stepsCutoff", 223, keepValue},
    PlainRow<bool>{"aliasOutput", "aliasOutput option", parseSwitch, {&ConfigM::aliasOutput},
                   &Config::aliasOutput, "aliasOutput", 224, keepValue},
    PlainRow<bool>{"circleOutput", "circleOutput option", parseSwitch, {&ConfigM::circleOutput},
                   &Config::circleOutput, "circleOutput", 225, keepValue},
    PlainRow<bool>{"mfaInput", "mfaInput option", parseSwitch, {&ConfigM::mfaInput},
                   &Config::mfaInput, "mfaInput", 226, keepValue},
    PlainRow<bool>{"mfaOutput", "mfaOutput option", parseSwitch, {&ConfigM::mfaOutput},
                   &Config::mfaOutput, "mfaOutput", 227, keepValue},
    PlainRow<bool>{"svmInput", "svmInput option", parseSwitch, {&ConfigM::svmInput},
                   &Config::svmInput, "svmInput", 228, keepValue},
};
// clang-format on

inline constexpr std::size_t optionCount = std::tuple_size_v<decltype(optionTable)>;

/// Calls `f` with each row, in table order: drug first.
template <class F> constexpr void forEachOption(F&& f) {
  std::apply([&](const auto&... rows) { (f(rows), ...); }, optionTable);
}

/// Calls `f` with each row, in reverse table order: svmInput first.
template <class F> constexpr void forEachOptionBackwards(F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::get<optionCount - 1 - I>(optionTable)), ...);
  }
  (std::make_index_sequence<optionCount>());
}

/// Calls `f` with the row whose key is `key`, comparing in table order;
/// returns false, calling nothing, when no key is equal.
template <class F> bool findOption(std::string_view key, F&& f) {
  return std::apply(
      [&](const auto&... rows) { return ((rows.key == key && (f(rows), true)) || ...); },
      optionTable);
}

/// Reads `value` as a run uses it: a value as it is, the start genes one by
/// one from the front.
template <class T> void readThrough(const T&) {}
void readThrough(const Lazy<GeneList>& genes);

/// Reads the row's field of `config` as a run uses it; throws the field's
/// report when it is unset.
template <class Row> void readSetting(const Config& config, const Row& row) {
  readThrough((config.*row.field).get());
}

namespace detail {

/// Converts to any member type: counts the members of an aggregate.
struct AnyMember {
  template <class T> operator T() const;
};

template <class Record, std::size_t... I>
constexpr bool initializableWith(std::index_sequence<I...>) {
  return requires { Record{(void(I), AnyMember{})...}; };
}

/// The number of members of the aggregate `Record`: the most initializers it
/// takes (its members need not have defaults).
template <class Record, std::size_t Most = 64> constexpr std::size_t memberCount() {
  if constexpr (Most == 0 || initializableWith<Record>(std::make_index_sequence<Most>()))
    return Most;
  else
    return memberCount<Record, Most - 1>();
}

template <class A, class B> constexpr bool shareAnything(const A& a, const B& b) {
  bool same = a.key == b.key || a.optionLabel == b.optionLabel || a.fieldName == b.fieldName;
  if constexpr (std::is_same_v<decltype(a.field), decltype(b.field)>)
    same = same || a.field == b.field;
  if constexpr (std::is_same_v<decltype(a.slot), decltype(b.slot)>)
    same = same || a.slot.slot == b.slot.slot;
  return same;
}

constexpr bool rowsAreDistinct() {
  return std::apply(
      [](const auto&... rows) {
        bool distinct = true;
        std::size_t i = 0;
        (
            [&](const auto& a) {
              std::size_t j = 0;
              ((distinct = distinct && (j++ <= i || !shareAnything(a, rows))), ...);
              ++i;
            }(rows),
            ...);
        return distinct;
      },
      optionTable);
}

/// Whether `holds(row, index)` for every row and its index in the table.
template <class Holds> constexpr bool everyRow(Holds holds) {
  return std::apply(
      [&](const auto&... rows) {
        int index = 0;
        return (holds(rows, index++) && ...);
      },
      optionTable);
}

} // namespace detail

// Each row spells its key three times; they must agree.
static_assert(detail::everyRow([](const auto& row, int) {
                return row.optionLabel.size() == row.key.size() + 7 &&
                       row.optionLabel.starts_with(row.key) && row.optionLabel.ends_with(" option");
              }),
              "an option scope label is not its key followed by \" option\"");
static_assert(detail::everyRow([](const auto& row, int index) {
                return row.sourceLine == 215 + index;
              }),
              "a report's source line is not 215 plus its row's index");
static_assert(detail::everyRow([](const auto& row, int) {
                return row.fieldName == row.key || row.key == "genesInitial";
              }),
              "a field is not named as its key (only genesInitial sets genes)");

// Every field and every slot has exactly one row: as many rows as members,
// none sharing a member or a key. `defaultConfig` builds the `Config` from the
// rows in table order, so a row out of field order fails to compile unless it
// swaps two fields of one type, which the report test catches.
static_assert(detail::memberCount<Config>() == optionCount, "a Config field has no option row");
static_assert(detail::memberCount<ConfigM>() == optionCount, "a ConfigM slot has no option row");
static_assert(detail::rowsAreDistinct(), "two option rows share a key, a slot or a field");

} // namespace quorvin
