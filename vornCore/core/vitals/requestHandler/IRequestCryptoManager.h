#pragma once

#include <cstdint>
#include <string>

#include "core/vitals/IDisposable.h"
#include "core/vitals/requestHandler/DataMap.h"

namespace VornCore {

// Signs data maps, converts maps to JSON and encrypts and decrypts request texts, with the key
// material chosen by time stamp from the key table and the cryptography of the registered
// crypto provider.
class IRequestCryptoManager : public IDisposable {
  public:
    static constexpr const char* kQualifiedTypeName =
        "vornCore.core.vitals.requestHandler.IRequestCryptoManager";
    static constexpr const char* kSimpleTypeName = "IRequestCryptoManager";

    virtual std::string convertMapToJson(const DataMap& map) = 0;
    // Adds "hInfo", "hTs" and "hEngine" to `dataObj` in place and returns it.
    virtual DataMap& formatData(DataMap& dataObj) = 0;
    virtual std::string getEncryptedMessage(const std::string& msg, int32_t ts) = 0;
    virtual std::string getHEngine() = 0;
    virtual std::string getDecryptedMessage(const std::string& encryptedStr, int32_t ts) = 0;
};

}  // namespace VornCore
