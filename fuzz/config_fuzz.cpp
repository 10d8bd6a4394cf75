// The configuration reader on arbitrary bytes, logging into memory: it never
// crashes, whatever the file holds, and every setting can then be read.
#include "config/config_reader.hpp"
#include "config/option_table.hpp"
#include "log/log.hpp"
#include "platform/text_file.hpp"
#include "support/memory_output.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvin;
  std::string text;
  try {
    text =
        decodeText(std::string(reinterpret_cast<const char*>(data), size), "UTF-8", "config.txt");
  } catch (const FatalError&) {
    return 0;
  }
  MemoryOutput output;
  withLogging(output, Level::Note, 20, [&](const Logging& root) {
    Lazy<Config> config =
        loadConfigText(root, "config.txt", [&text] { return std::string_view(text); });
    forEachOption([&](const auto& row) {
      try {
        readSetting(config.get(), row);
      } catch (const FatalError&) {
      }
    });
  });
  return 0;
}
