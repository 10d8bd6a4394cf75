// The program's 14 configuration values: `ConfigM`, the record the reader
// fills slot by slot, and `Config`, the finished record every later step reads.
//
//   ConfigM m = drugSlot.update(emptyConfigM,
//                               [](const auto&) { return std::optional<std::string>("x"); });
//   Lazy<Config> config = resolveConfig(fileScope, Lazy<ConfigM>::ready(m));
//   config.get().drug.get();  // "x"; an unset field ends the run with its report
#pragma once

#include "log/log.hpp"
#include "platform/fatal_error.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvin {

/// A field of the finished configuration: a value, or unset with the report
/// that reading it raises.
template <class T> class ConfigField {
public:
  constexpr ConfigField(std::string_view name, int sourceLine)
      : name_(name), sourceLine_(sourceLine) {}

  /// The value; for an unset field, throws the field's FatalError.
  [[nodiscard]] const T& get() const {
    if (!value_) throw FatalError(unsetReport(name_, sourceLine_));
    return *value_;
  }
  [[nodiscard]] bool isSet() const { return value_.has_value(); }
  void set(T value) { value_ = std::move(value); }

  /// The report for reading the unset field `name` defined at `sourceLine`.
  static std::string unsetReport(std::string_view name, int sourceLine) {
    std::string report = "no config value defined for \"";
    report.append(name).append("\"\nCallStack (from HasCallStack):\n");
    report.append("  error, called at src/Quorvin/Config:").append(std::to_string(sourceLine));
    report.append(":39 in main:Quorvin.Config");
    return report;
  }

private:
  std::optional<T> value_;
  std::string_view name_;
  int sourceLine_;
};

/// The start genes after the duplicate check: each element is computed, with
/// its warning if it was repeated, when it is first read.
using GeneList = std::vector<Lazy<std::string>>;

/// The finished configuration, its fields in declaration order.
struct Config {
  ConfigField<std::string> drug{"drug", 215};
  ConfigField<Lazy<GeneList>> genes{"genes", 216};
  ConfigField<std::string> aliasesFile{"aliasesFile", 217};
  ConfigField<std::string> relationsFile{"relationsFile", 218};
  ConfigField<std::string> gi50sFile{"gi50sFile", 219};
  ConfigField<std::string> copiesFile{"copiesFile", 220};
  ConfigField<std::string> expressionsFile{"expressionsFile", 221};
  ConfigField<double> angleCutoff{"angleCutoff", 222};
  ConfigField<std::int64_t> stepsCutoff{"stepsCutoff", 223};
  ConfigField<bool> aliasOutput{"aliasOutput", 224};
  ConfigField<bool> circleOutput{"circleOutput", 225};
  ConfigField<bool> mfaInput{"mfaInput", 226};
  ConfigField<bool> mfaOutput{"mfaOutput", 227};
  ConfigField<bool> svmInput{"svmInput", 228};
};

/// The `Config` with all 14 fields unset.
[[nodiscard]] inline Config defaultConfig() { return Config{}; }

/// One slot of a `ConfigM`: absent, present, or pending over its earlier
/// content. Copies share the content, which is computed at most once.
template <class T> class Slot {
public:
  /// An absent slot.
  Slot() = default;

  /// The slot's content. Pending contents are computed oldest first, so that
  /// a chain of a million stores never recurses once per store.
  [[nodiscard]] const std::optional<T>& read() const {
    static const std::optional<T> absent;
    if (!node_) return absent;
    std::vector<const Node*> pending;
    for (const Node* node = node_.get(); node && !node->content.isComputed();
         node = node->earlier.get())
      pending.push_back(node);
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
      (*it)->content.get();
    return node_->content.get();
  }

  /// A slot whose content is `store` (the new content given the earlier one)
  /// applied to this slot's content, computed when first read; nothing of
  /// this slot is read now.
  // clang-format off
  template <class Store>
    requires std::is_invocable_r_v<std::optional<T>, Store&, const std::optional<T>&>
  [[nodiscard]] Slot pending(Store store) const {
    // clang-format on
    auto node = std::make_shared<Node>();
    node->earlier = node_;
    const Node* earlier = node_.get();
    node->content = Lazy<std::optional<T>>::defer([earlier, store = std::move(store)]() mutable {
      static const std::optional<T> absent;
      // `read` has computed every earlier content by now.
      return store(earlier ? earlier->content.get() : absent);
    });
    return Slot(std::move(node));
  }

private:
  struct Node {
    std::shared_ptr<Node> earlier;
    Lazy<std::optional<T>> content = Lazy<std::optional<T>>::ready(std::nullopt);

    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Unlinks the chain iteratively: a recursive release would overflow the
    // stack on a long chain of stores.
    ~Node() {
      std::shared_ptr<Node> next = std::move(earlier);
      while (next && next.use_count() == 1)
        next = std::move(next->earlier);
    }
  };

  explicit Slot(std::shared_ptr<Node> node) : node_(std::move(node)) {}

  std::shared_ptr<Node> node_;
};

/// The configuration under construction: the 14 slots in field order.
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
  Slot<T> ConfigM::*slot;

  /// A copy of `m` whose slot is `store` applied to m's old slot content; the
  /// store runs when the new slot is first read, and no slot of m is read now.
  template <class Store> [[nodiscard]] ConfigM update(ConfigM m, Store store) const {
    m.*slot = (m.*slot).pending(std::move(store));
    return m;
  }
};

inline constexpr OptionSlot<std::string> drugSlot{&ConfigM::drug};
inline constexpr OptionSlot<std::vector<std::string>> genesSlot{&ConfigM::genes};
inline constexpr OptionSlot<std::string> aliasesFileSlot{&ConfigM::aliasesFile};
inline constexpr OptionSlot<std::string> relationsFileSlot{&ConfigM::relationsFile};
inline constexpr OptionSlot<std::string> gi50sFileSlot{&ConfigM::gi50sFile};
inline constexpr OptionSlot<std::string> copiesFileSlot{&ConfigM::copiesFile};
inline constexpr OptionSlot<std::string> expressionsFileSlot{&ConfigM::expressionsFile};
inline constexpr OptionSlot<double> angleCutoffSlot{&ConfigM::angleCutoff};
inline constexpr OptionSlot<std::int64_t> stepsCutoffSlot{&ConfigM::stepsCutoff};
inline constexpr OptionSlot<bool> aliasOutputSlot{&ConfigM::aliasOutput};
inline constexpr OptionSlot<bool> circleOutputSlot{&ConfigM::circleOutput};
inline constexpr OptionSlot<bool> mfaInputSlot{&ConfigM::mfaInput};
inline constexpr OptionSlot<bool> mfaOutputSlot{&ConfigM::mfaOutput};
inline constexpr OptionSlot<bool> svmInputSlot{&ConfigM::svmInput};

/// The finished configuration of `m`, computed as a whole when first needed:
/// one step per field from svmInput back to drug, each in a scope "<key>
/// option" under `scope`, warning "not set" for an absent slot.
[[nodiscard]] Lazy<Config> resolveConfig(const Logging& scope, Lazy<ConfigM> m);

/// `genes` with every repeat of a gene dropped; the first member of each group
/// of equal genes warns `duplicate value "<gene>"` in `scope` when read.
[[nodiscard]] GeneList duplicateWarn(const Logging& scope, const std::vector<std::string>& genes);

} // namespace quorvin
