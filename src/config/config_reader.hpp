// Reading "config.txt" into the run's `Config`: one key and its value per
// line, every problem a warning in the scope of its line.
//
//   Lazy<Config> config = loadConfig(root, "config.txt"); // nothing read yet
//   const std::string& drug = config.get().drug.get();    // reads, logs, resolves
//
//   // The same from a text in memory, which must outlive the reading:
//   Lazy<Config> same =
//       loadConfigText(root, "config.txt", [&] { return std::string_view(text); });
#pragma once

#include "config/config.hpp"
#include "log/log.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quorvin {

/// `emptyConfigM` with every line of `text` applied in order.
[[nodiscard]] ConfigM readConfigText(const Logging& scope, std::string_view text);

/// `emptyConfigM` with every line of the text that `readText()` yields (a
/// `std::string`, or a view of a text that outlives the reading) applied in
/// order, computed when first needed. The whole text is obtained before the
/// first line is looked at.
template <class ReadText>
requires std::is_invocable_v<ReadText&>
[[nodiscard]] Lazy<ConfigM> readConfigM(const Logging& scope, ReadText readText) {
  return Lazy<ConfigM>::defer([scope, readText = std::move(readText)]() mutable {
    const auto text = readText();
    return readConfigText(scope, text);
  });
}

/// The configuration of the text that `readText()` yields, as read from the
/// file `path`, computed when first needed: a NOTE "loading" in a scope
/// `config file "<path>"` under `parent`, then `readText()` is called, the
/// reader's warnings follow line by line, then the resolution.
template <class ReadText>
requires std::is_invocable_v<ReadText&>
[[nodiscard]] Lazy<Config> loadConfigText(const Logging& parent, std::string path,
                                          ReadText readText) {
  return Lazy<Config>::defer(
      [parent, path = std::move(path), readText = std::move(readText)]() mutable {
        auto label = [path] { return "config file \"" + path + "\""; };
        return withLogScope(parent, 0, label, [&](const Logging& file) {
          Lazy<Config> config = resolveConfig(file, readConfigM(file, std::move(readText)));
          return logThen(file, Level::Note, "loading", [&] { return config.get(); });
        });
      });
}

/// The configuration read from the file `path`, as `loadConfigText`; throws
/// FatalError when the file cannot be read.
[[nodiscard]] Lazy<Config> loadConfig(const Logging& parent, std::string path);

/// `m` after the configuration line `line`, number `lineNumber`; its warning,
/// if any, goes in a scope "line <n>" under `scope`, made only to hold it.
[[nodiscard]] ConfigM applyConfigLine(const Logging& scope, std::uint64_t lineNumber,
                                      std::string_view line, ConfigM m);

} // namespace quorvin
