#pragma once

#include <array>
#include <memory>
#include <string>

#include "core/utils/ThreadAnnotations.h"
#include "core/vitals/requestHandler/ICppLoader.h"

namespace VornCore {

// A key table read from the key-table file, the common body of CppKeyHandler (engine "4") and
// OldCppKeyHandler (engine "3").
//
// The key-table file is JSON whose path is VornSettings::keyTablePath() (set by the app at
// start-up, or the environment variable VORN_KEY_TABLE). It holds one object per engine id, each
// with three lists of four texts in table order:
//   {"4": {"keys": [k0, k1, k2, k3], "ivs": [v0, v1, v2, v3], "formatters": [f0, f1, f2, f3]},
//    "3": {...}}
// keys are the Base64 text of 32 bytes, ivs the Base64 text of 16 bytes (strict Base64), and
// formatters non-empty texts of printable ASCII. The file is read at the first lookup and again
// whenever the configured path changes. Each entry is checked on reading: a missing or malformed
// entry reads as "" and is reported by one error line that names its place, never its value.
// No line written here holds key material.
class KeyTableHandler : public ICppLoader {
  public:
    static constexpr const char* TAG = "vorn.keyTable";
    static constexpr int32_t ENTRIES_PER_TABLE = 4;

    int32_t base64Key() noexcept override { return 0; }
    int32_t base64Ivs() noexcept override { return 1; }
    int32_t msgFormatter() noexcept override { return 2; }
    int32_t keySetSize() noexcept override { return ENTRIES_PER_TABLE; }
    std::string getHEngine() noexcept override { return engine_; }
    // group = keyType / keySetSize, index = keyType % keySetSize (both toward zero); group
    // base64Key gives keys[index], base64Ivs ivs[index], msgFormatter formatters[index]. Any
    // other group, an index outside 0..3, or a keySetSize of 0 or less gives "". Never fails.
    std::string getSecurityKeys(int32_t keyType) noexcept override;
    void dispose() noexcept override {}

  protected:
    explicit KeyTableHandler(std::string engine);

  private:
    // The three tables in group order: keys, ivs, formatters.
    using Tables = std::array<std::array<std::string, ENTRIES_PER_TABLE>, 3>;

    const Tables& currentTables() VORN_REQUIRES(mutex_);
    Tables load(const std::string& path) const;

    const std::string engine_;
    Mutex mutex_;
    bool loaded_ VORN_GUARDED_BY(mutex_) = false;
    std::string loadedPath_ VORN_GUARDED_BY(mutex_);
    Tables tables_ VORN_GUARDED_BY(mutex_);
};

}  // namespace VornCore
