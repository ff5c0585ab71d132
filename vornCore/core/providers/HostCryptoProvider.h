#pragma once

#include "core/providers/DefaultCryptoProvider.h"
#include "core/providers/HostFunctions.h"

namespace VornCore {

// The host's crypto functions as a CryptoProvider: each operation calls its function value with
// its own arguments and returns the host's text unchanged (an empty function value answers as
// DefaultCryptoProvider does). A failure of the host's call is logged at error level and
// DefaultCryptoProvider answers; only a failed encryption answers with the error text
// "Error: Encryption failed with status -1", so that no readable message goes out as encrypted.
class HostCryptoProvider : public CryptoProvider {
  public:
    HostCryptoProvider(EncryptFunction encryptFunction, DecryptFunction decryptFunction,
                       JsonFunction jsonFunction, FormatFunction formatFunction);

    std::string getEncryptedMessage(const std::string& msg, int32_t ts, const std::string& base64Key,
                                    const std::string& base64Iv) override;
    std::string getDecryptedMessage(const std::string& encryptedStr, int32_t ts, const std::string& key,
                                    const std::string& iv) override;
    std::string convertMapToJson(const DataMap& map) override;
    std::string getFormattedMessage(const std::string& msg, int32_t ts,
                                    const std::string& formatter) override;

  private:
    const EncryptFunction encryptFunction_;
    const DecryptFunction decryptFunction_;
    const JsonFunction jsonFunction_;
    const FormatFunction formatFunction_;
    DefaultCryptoProvider fallback_;
};

}  // namespace VornCore
