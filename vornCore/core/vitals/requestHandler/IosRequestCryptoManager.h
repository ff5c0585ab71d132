#pragma once

#include <memory>

#include "VornExport.h"
#include "core/vitals/requestHandler/ICppLoader.h"
#include "core/vitals/requestHandler/IRequestCryptoManager.h"

namespace VornCore {

// The platform request-crypto manager: builds the message signature and picks key, IV and signing
// key from the key table by time stamp, and leaves the cryptography to the CryptoProvider that
// ProviderRegistry holds at the moment of each call. Provider results are passed on unchanged,
// error texts included.
//
// Key material for a time stamp ts: i = ts % keySetSize (toward zero); key =
// getSecurityKeys(i + keySetSize * base64Key), IV = getSecurityKeys(i + keySetSize * base64Ivs),
// signing key = getSecurityKeys(i + keySetSize * msgFormatter), all read afresh through the
// loader on every call. A loader whose keySetSize is 0 or less gives "" for all three.
class IosRequestCryptoManager : public IRequestCryptoManager {
  public:
    static constexpr const char* SIGNATURE_KEY = "hInfo";
    static constexpr const char* SIGNATURE_TS_KEY = "hTs";
    static constexpr const char* ENGINE_KEY = "hEngine";

    // Takes the ICppLoader from the DependencyProvider; fails (std::logic_error naming
    // ICppLoader) when none is bound. Like the operations below, which may fail too, it is
    // core-only.
    VORN_CORE_HIDDEN IosRequestCryptoManager();

    VORN_CORE_HIDDEN std::string convertMapToJson(const DataMap& map) override;
    // Signs `dataObj` in place and returns it. The signature text is, for every key but "hEngine",
    // "hTs" and "hInfo", in ascending order of UTF-16 code units: key + "-" + value text + "^",
    // where a text value stands as it is and an integer in decimal (Booleans "true"/"false", null
    // "null", fractions and nested values as compact JSON). It is signed at the current time in
    // whole seconds with that time's signing key, and "hInfo" (the signature), "hTs" (the time in
    // decimal) and "hEngine" are put into the map, replacing earlier values. A null map becomes an
    // object; any other value that is not an object fails with nlohmann::json::type_error.
    VORN_CORE_HIDDEN DataMap& formatData(DataMap& dataObj) override;
    VORN_CORE_HIDDEN std::string getEncryptedMessage(const std::string& msg, int32_t ts) override;
    VORN_CORE_HIDDEN std::string getHEngine() override;
    VORN_CORE_HIDDEN std::string getDecryptedMessage(const std::string& encryptedStr, int32_t ts) override;
    void dispose() override {}

    // The signature text of `dataObj` as formatData builds it.
    VORN_CORE_HIDDEN static std::string signatureText(const DataMap& dataObj);

  private:
    // getSecurityKeys(ts % keySetSize + keySetSize * group), "" when keySetSize is 0 or less.
    std::string entryFor(int32_t ts, int32_t group) const;

    const std::shared_ptr<ICppLoader> cppLoader_;
};

}  // namespace VornCore
