// The configuration reader on arbitrary bytes, logging into memory: it never
// crashes, whatever the file holds.
#include "config/config_reader.hpp"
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
    return withLogScope(root, 0, "config file \"config.txt\"", [&](const Logging& file) {
      Lazy<Config> config = resolveConfig(file, Lazy<ConfigM>::ready(readConfigText(file, text)));
      const Config& c = config.get();
      auto read = [](const auto& field) {
        try {
          (void)field.get();
        } catch (const FatalError&) {
        }
      };
      read(c.drug);
      if (c.genes.isSet())
        for (const auto& gene : c.genes.get().get())
          (void)gene.get();
      read(c.aliasesFile);
      read(c.relationsFile);
      read(c.gi50sFile);
      read(c.copiesFile);
      read(c.expressionsFile);
      read(c.angleCutoff);
      read(c.stepsCutoff);
      read(c.aliasOutput);
      read(c.circleOutput);
      read(c.mfaInput);
      read(c.mfaOutput);
      read(c.svmInput);
    });
  });
  return 0;
}
