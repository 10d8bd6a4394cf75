#include "config/config.hpp"

#include "platform/text_key_hash.hpp"

#include <unordered_map>

namespace quorvin {
namespace {

/// One step of the resolution: opens the key's scope, reads the slot (running
/// its pending stores) and warns when it is absent. The caller runs the steps
/// from the last field back to the first, which is the order in which each
/// step does its own work before asking for the step before it.
template <class T, class Set>
void resolveStep(const Logging& scope, const Lazy<ConfigM>& m, std::string_view label,
                 Slot<T> ConfigM::*slot, Set&& set) {
  withLogScope(scope, 0, std::string(label), [&](const Logging& step) {
    const std::optional<T>& value = (m.get().*slot).read();
    if (!value) return logLine(step, Level::Warn, "not set");
    set(step, *value);
  });
}

template <class T> auto into(ConfigField<T>& field) {
  return [&field](const Logging&, const T& value) { field.set(value); };
}

} // namespace

Lazy<Config> resolveConfig(const Logging& scope, Lazy<ConfigM> m) {
  return Lazy<Config>::defer([scope, m = std::move(m)] {
    Config config = defaultConfig();
    resolveStep(scope, m, "svmInput option", &ConfigM::svmInput, into(config.svmInput));
    resolveStep(scope, m, "mfaOutput option", &ConfigM::mfaOutput, into(config.mfaOutput));
    resolveStep(scope, m, "mfaInput option", &ConfigM::mfaInput, into(config.mfaInput));
    resolveStep(scope, m, "circleOutput option", &ConfigM::circleOutput, into(config.circleOutput));
    resolveStep(scope, m, "aliasOutput option", &ConfigM::aliasOutput, into(config.aliasOutput));
    resolveStep(scope, m, "stepsCutoff option", &ConfigM::stepsCutoff, into(config.stepsCutoff));
    resolveStep(scope, m, "angleCutoff option", &ConfigM::angleCutoff, into(config.angleCutoff));
    resolveStep(scope, m, "expressionsFile option", &ConfigM::expressionsFile,
                into(config.expressionsFile));
    resolveStep(scope, m, "copiesFile option", &ConfigM::copiesFile, into(config.copiesFile));
    resolveStep(scope, m, "gi50sFile option", &ConfigM::gi50sFile, into(config.gi50sFile));
    resolveStep(scope, m, "relationsFile option", &ConfigM::relationsFile,
                into(config.relationsFile));
    resolveStep(scope, m, "aliasesFile option", &ConfigM::aliasesFile, into(config.aliasesFile));
    resolveStep(scope, m, "genesInitial option", &ConfigM::genes,
                [&config](const Logging& step, const std::vector<std::string>& genes) {
                  config.genes.set(
                      Lazy<GeneList>::defer([step, genes] { return duplicateWarn(step, genes); }));
                });
    resolveStep(scope, m, "drug option", &ConfigM::drug, into(config.drug));
    return config;
  });
}

GeneList duplicateWarn(const Logging& scope, const std::vector<std::string>& genes) {
  // Groups in the order of their first members; equal hashes are one gene.
  std::unordered_map<std::uint64_t, std::size_t> groupOf;
  std::vector<std::size_t> firstMember;
  std::vector<std::size_t> groupSize;
  for (std::size_t i = 0; i < genes.size(); ++i) {
    auto [it, isNew] = groupOf.try_emplace(textKeyHash(genes[i]), firstMember.size());
    if (isNew) {
      firstMember.push_back(i);
      groupSize.push_back(0);
    }
    ++groupSize[it->second];
  }

  GeneList result;
  result.reserve(firstMember.size());
  for (std::size_t group = 0; group < firstMember.size(); ++group) {
    const std::string& gene = genes[firstMember[group]];
    auto kept = Lazy<std::string>::ready(gene);
    result.push_back(groupSize[group] == 1
                         ? kept
                         : heldLog(scope, Level::Warn, fill("duplicate value \"{}\"", gene), kept));
  }
  return result;
}

} // namespace quorvin
