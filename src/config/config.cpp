#include "config/config.hpp"

#include "config/option_table.hpp"

namespace quorvin {

Config defaultConfig() {
  return std::apply(
      [](const auto&... rows) {
        return Config{ConfigField<typename std::remove_cvref_t<decltype(rows)>::Field>(
            rows.fieldName, rows.sourceLine)...};
      },
      optionTable);
}

Lazy<Config> resolveConfig(const Logging& scope, Lazy<ConfigM> m) {
  return Lazy<Config>::defer([scope, m = std::move(m)] {
    Config config = defaultConfig();
    // Each step opens its scope, reads its slot (running the slot's pending
    // stores) and warns when it is absent, before the step of the field
    // before it does the same: hence the last field first.
    forEachOptionBackwards([&](const auto& row) {
      withLogScope(scope, 0, row.optionLabel, [&](const Logging& step) {
        const auto& slot = m.get().*row.slot.slot;
        if (!slot.read()) return logLine(step, Level::Warn, "not set");
        (config.*row.field).set(row.finish(step, slot));
      });
    });
    return config;
  });
}

std::string lineLabel(std::uint64_t line) { return "line " + std::to_string(line); }

void noteOverride(const Logging& file, std::uint64_t line, const Lazy<std::string>& optionLabel) {
  withLogScope(
      file, 0, [line] { return lineLabel(line); },
      [&](const Logging& lineScope) {
        withLogScope(lineScope, 0, optionLabel, [](const Logging& option) {
          logLine(option, Level::Note, "overriding existing value");
        });
      });
}

} // namespace quorvin
