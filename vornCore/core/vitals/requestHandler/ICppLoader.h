#pragma once

#include <cstdint>
#include <string>

#include "core/vitals/IDisposable.h"

namespace VornCore {

// A key table of request encryption and signing: AES keys (group base64Key), IVs (group
// base64Ivs) and signing keys (group msgFormatter), keySetSize entries each.
class ICppLoader : public IDisposable {
  public:
    static constexpr const char* kQualifiedTypeName = "vornCore.core.vitals.requestHandler.ICppLoader";
    static constexpr const char* kSimpleTypeName = "ICppLoader";

    virtual int32_t base64Key() = 0;
    virtual int32_t base64Ivs() = 0;
    virtual int32_t msgFormatter() = 0;
    virtual int32_t keySetSize() = 0;
    virtual std::string getHEngine() = 0;
    // Entry keyType mod keySetSize of group keyType / keySetSize (both truncating toward zero);
    // "" when out of range, and for every keyType when keySetSize is 0 or less.
    virtual std::string getSecurityKeys(int32_t keyType) = 0;
};

}  // namespace VornCore
