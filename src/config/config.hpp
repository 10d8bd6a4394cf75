// The program's 14 configuration values: `ConfigM`, the record the reader
// fills slot by slot, and `Config`, the finished record every later step reads.
// Which key fills which slot and field is said once, in option_table.hpp.
//
//   OptionSlot<std::string> drug{&ConfigM::drug};
//   ConfigM m = drug.update(emptyConfigM, [](const Slot<std::string>&) {
//     return std::optional<std::string>("x");
//   });
//   Lazy<Config> config = resolveConfig(fileScope, Lazy<ConfigM>::ready(m));
//   config.get().drug.get();  // "x"; an unset field ends the run with its report
#pragma once

#include "config/gene_list.hpp"
#include "config/slot.hpp"
#include "log/log.hpp"
#include "platform/fatal_error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvin {

/// A field of the finished configuration: a value, or unset with the report
/// that reading it raises.
template <class T> class ConfigField {
public:
  /// An unset field named `name` whose report gives `sourceLine`.
  constexpr ConfigField(std::string_view name, int sourceLine)
      : name_(name), sourceLine_(sourceLine) {}

  /// The value; for an unset field, throws the field's FatalError.
  [[nodiscard]] const T& get() const {
    if (!value_) throw FatalError(unsetReport(name_, sourceLine_));
    return *value_;
  }
  void set(T value) { value_ = std::move(value); }

private:
  /// The report for reading the unset field `name` at `sourceLine`. The
  /// location "src/Quorvin/Config:<line>:39" is a fixed text of the report,
  /// the same in every build; it names no place in this source tree.
  static std::string unsetReport(std::string_view name, int sourceLine) {
    std::string report = "no config value defined for \"";
    report.append(name).append("\"\nCallStack (from HasCallStack):\n");
    report.append("  error, called at src/Quorvin/Config:").append(std::to_string(sourceLine));
    report.append(":39 in main:Quorvin.Config");
    return report;
  }

  std::optional<T> value_;
  std::string_view name_;
  int sourceLine_;
};

/// The finished configuration, its fields in declaration order. Its fields
/// carry their reports, so it is made by `defaultConfig`, never as `Config{}`.
struct Config {
  ConfigField<std::string> drug;
  ConfigField<Lazy<GeneList>> genes;
  ConfigField<std::string> aliasesFile;
  ConfigField<std::string> relationsFile;
  ConfigField<std::string> gi50sFile;
  ConfigField<std::string> copiesFile;
  ConfigField<std::string> expressionsFile;
  ConfigField<double> angleCutoff;
  ConfigField<std::int64_t> stepsCutoff;
  ConfigField<bool> aliasOutput;
  ConfigField<bool> circleOutput;
  ConfigField<bool> mfaInput;
  ConfigField<bool> mfaOutput;
  ConfigField<bool> svmInput;
};

/// The `Config` with all 14 fields unset, each with its report.
[[nodiscard]] Config defaultConfig();

/// The configuration under construction: the 14 slots in field order. The
/// genes slot holds the words as read, repetitions included.
struct ConfigM {
  Slot<std::string> drug;
  Slot<std::vector<std::string>> genes;
  Slot<std::string> aliasesFile;
  Slot<std::string> relationsFile;
  Slot<std::string> gi50sFile;
  Slot<std::string> copiesFile;
  Slot<std::string> expressionsFile;
  Slot<double> angleCutoff;
  Slot<std::int64_t> stepsCutoff;
  Slot<bool> aliasOutput;
  Slot<bool> circleOutput;
  Slot<bool> mfaInput;
  Slot<bool> mfaOutput;
  Slot<bool> svmInput;
};

/// The `ConfigM` with all 14 slots absent.
inline const ConfigM emptyConfigM{};

/// Access to one slot of a `ConfigM`.
template <class T> struct OptionSlot {
  using Value = T;

  Slot<T> ConfigM::*slot;

  /// Replaces m's slot by `store` applied to it (see `Slot::apply`); the
  /// store runs when the new slot is first read, and no slot of m is read now.
  template <class Store> void apply(ConfigM& m, Store&& store) const {
    (m.*slot).apply(std::forward<Store>(store));
  }

  /// A copy of `m` whose slot is `store` applied to m's old slot, as `apply`.
  template <class Store> [[nodiscard]] ConfigM update(ConfigM m, Store&& store) const {
    apply(m, std::forward<Store>(store));
    return m;
  }
};

/// The finished configuration of `m`, computed as a whole when first needed:
/// one step per field from svmInput back to drug, each in a scope "<key>
/// option" under `scope`, warning "not set" for an absent slot.
[[nodiscard]] Lazy<Config> resolveConfig(const Logging& scope, Lazy<ConfigM> m);

} // namespace quorvin
