#pragma once

#include <cstdint>
#include <string>

#include "VornExport.h"
#include "core/vitals/requestHandler/DataMap.h"

namespace VornCore {

// The request cryptography the core leaves to the host: AES encryption and decryption of request
// texts, JSON writing and the keyed message signature. `ts` is the message's time stamp (whole
// seconds since 1970). No operation fails: a host reports a failure as a result text beginning
// "Error", which the core passes on unchanged.
class VORN_CORE_API CryptoProvider {
  public:
    virtual ~CryptoProvider() = default;

    // The cipher text of `msg` under the Base64 key and IV, as Base64 text.
    virtual std::string getEncryptedMessage(const std::string& msg, int32_t ts, const std::string& base64Key,
                                            const std::string& base64Iv) = 0;
    // The plain text of the Base64 cipher text `encryptedStr` under the Base64 key and IV.
    virtual std::string getDecryptedMessage(const std::string& encryptedStr, int32_t ts,
                                            const std::string& key, const std::string& iv) = 0;
    // The JSON text of `map`.
    virtual std::string convertMapToJson(const DataMap& map) = 0;
    // The signature of `msg` under the signing key `formatter`.
    virtual std::string getFormattedMessage(const std::string& msg, int32_t ts,
                                            const std::string& formatter) = 0;
};

}  // namespace VornCore
