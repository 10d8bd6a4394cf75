// Reading "config.txt" into the run's `Config`: one key and its value per
// line, every problem a warning in the scope of its line.
//
//   Lazy<Config> config = loadConfig(root, "config.txt"); // nothing read yet
//   const std::string& drug = config.get().drug.get();    // reads, logs, resolves
#pragma once

#include "config/config.hpp"
#include "log/log.hpp"

#include <string>
#include <string_view>

namespace quorvin {

/// The configuration read from `path`, computed when first needed: a NOTE
/// "loading" in a scope `config file "<path>"` under `parent`, the reader's
/// warnings line by line, then the resolution.
[[nodiscard]] Lazy<Config> loadConfig(const Logging& parent, std::string path);

/// `emptyConfigM` with every line of the file at `path` applied in order,
/// computed when first needed. Throws FatalError when the file cannot be read.
[[nodiscard]] Lazy<ConfigM> readConfigM(const Logging& scope, std::string path);

/// `emptyConfigM` with every line of `text` applied in order.
[[nodiscard]] ConfigM readConfigText(const Logging& scope, std::string_view text);

/// `m` after the configuration line `line`, number `lineNumber`; its warning,
/// if any, goes in a scope "line <n>" under `scope`, made only to hold it.
[[nodiscard]] ConfigM applyConfigLine(const Logging& scope, std::size_t lineNumber,
                                      std::string_view line, ConfigM m);

} // namespace quorvin
