// Everything a caller needs to log: levels, scopes, log calls and outputs.
//
//   #include "log/log.hpp"
//   withLogging(output, Level::Note, 20, [](const Logging& root) {
//     logLine(root, Level::Note, fill("{} genes", 42));   // NOTE => 42 genes
//   });
#pragma once

#include "core/interrupt.hpp"
#include "core/lazy.hpp"
#include "log/level.hpp"
#include "log/log_call.hpp"
#include "log/logger.hpp"
#include "log/logging.hpp"
#include "log/message.hpp"
#include "log/output.hpp"
#include "log/texts.hpp"
