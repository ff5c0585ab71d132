#pragma once

#include <cstdint>
#include <string>

namespace VornCore {

// Class-level settings of the runtime module, one set per process.
class RuntimeConstants {
  public:
    // The age in seconds from which the stored runtime file counts as old: 600 until load()
    // lowers it.
    static int32_t RUNTIME_FETCH_INTERVAL() noexcept;
    // Sets the interval to 60 seconds when `env` is VornConstants::STAGING_ENV; any other value
    // leaves it as it is.
    static void load(const std::string& env) noexcept;
};

}  // namespace VornCore
