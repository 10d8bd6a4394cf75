#include "config/config.hpp"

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

std::uint64_t textKeyHash(std::string_view text) {
  std::uint64_t hash = 0xdc36d1615b7400a4;
  auto mix = [&hash](std::uint32_t unit) {
    hash = (hash * 16777619) ^ (unit & 0xff);
    hash = (hash * 16777619) ^ (unit >> 8);
  };
  // Decodes UTF-8 into UTF-16 code units; a byte that starts no valid sequence
  // stands for itself, so that any text hashes.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    std::uint32_t c = *p;
    std::size_t length = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    if (length > 1 && static_cast<std::size_t>(end - p) >= length) {
      c &= 0x3fu >> (length - 1);
      for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (p[i] & 0x3fu);
    } else {
      length = 1;
    }
    p += length;
    if (c >= 0x10000) {
      c -= 0x10000;
      mix(0xd800 + (c >> 10));
      mix(0xdc00 + (c & 0x3ff));
    } else {
      mix(c);
    }
  }
  return hash;
}

} // namespace quorvin
