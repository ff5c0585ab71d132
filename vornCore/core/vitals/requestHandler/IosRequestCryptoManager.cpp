/*
 * Signs data maps and picks key material by time stamp, leaving the cryptography to the registered
 * provider. Each operation that needs a key turns its time stamp into a table position through
 * entryFor, so encryption and decryption with the same stamp read the same key and IV as long as
 * the table is unchanged. formatData chains the steps of signing: the text first, then the clock,
 * the signing key, the signature and last the three fields.
 */
#include "core/vitals/requestHandler/IosRequestCryptoManager.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/providers/ProviderRegistry.h"
#include "core/utils/TimeUtils.h"
#include "core/utils/Utf8.h"
#include "core/vitals/DependencyProvider.h"

namespace VornCore {
namespace {

bool isSignatureField(std::string_view key) {
    return key == IosRequestCryptoManager::SIGNATURE_KEY ||
           key == IosRequestCryptoManager::SIGNATURE_TS_KEY || key == IosRequestCryptoManager::ENGINE_KEY;
}

}  // namespace

IosRequestCryptoManager::IosRequestCryptoManager()
    : cppLoader_(DependencyProvider::getInstanceAsSingle<ICppLoader>()) {}

std::string IosRequestCryptoManager::entryFor(int32_t ts, int32_t group) const {
    const int32_t size = cppLoader_->keySetSize();
    if (size <= 0) return "";
    // With 4 entries per group, ts 1700000003 leaves remainder 3; for group 1 the position is 3 +
    // 4 * 1 = 7, which the loader splits back into group 1, entry 3.
    return cppLoader_->getSecurityKeys(ts % size + size * group);
}

std::string IosRequestCryptoManager::signatureText(const DataMap& dataObj) {
    if (!dataObj.is_object()) return "";
    struct Entry {
        std::u16string order;
        const std::string* key;
        const DataMap* value;
    };
    std::vector<Entry> entries;
    entries.reserve(dataObj.size());
    for (auto it = dataObj.begin(); it != dataObj.end(); ++it) {
        if (isSignatureField(it.key())) continue;
        // The pointers refer into dataObj, which stays unmodified while entries is in use.
        entries.push_back({Utf8::toUtf16(it.key()), &it.key(), &it.value()});
    }
    // UTF-16 order differs from byte order beyond the basic plane: U+1F600 starts with unit 0xD83D
    // and sorts before U+FF5E, while its UTF-8 bytes would sort after it.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.order < b.order; });
    std::string text;
    // {"b": 2, "a": "x"} becomes "a-x^b-2^"; the last entry keeps its "^" too.
    for (const auto& e : entries) text += *e.key + "-" + dataValueText(*e.value) + "^";
    return text;
}

DataMap& IosRequestCryptoManager::formatData(DataMap& dataObj) {
    const std::string text = signatureText(dataObj);
    // Read once: the same ts picks the key, enters the signature call and is stored as "hTs", so
    // all three agree.
    const auto ts = static_cast<int32_t>(getCurrentTimeStamp());
    const std::string signingKey = entryFor(ts, cppLoader_->msgFormatter());
    std::string hInfo =
        ProviderRegistry::shared().getCryptoProvider()->getFormattedMessage(text, ts, signingKey);
    dataObj[SIGNATURE_KEY] = std::move(hInfo);
    dataObj[SIGNATURE_TS_KEY] = std::to_string(ts);
    dataObj[ENGINE_KEY] = getHEngine();
    return dataObj;
}

std::string IosRequestCryptoManager::getEncryptedMessage(const std::string& msg, int32_t ts) {
    const std::string key = entryFor(ts, cppLoader_->base64Key());
    const std::string iv = entryFor(ts, cppLoader_->base64Ivs());
    return ProviderRegistry::shared().getCryptoProvider()->getEncryptedMessage(msg, ts, key, iv);
}

std::string IosRequestCryptoManager::getDecryptedMessage(const std::string& encryptedStr, int32_t ts) {
    const std::string key = entryFor(ts, cppLoader_->base64Key());
    const std::string iv = entryFor(ts, cppLoader_->base64Ivs());
    return ProviderRegistry::shared().getCryptoProvider()->getDecryptedMessage(encryptedStr, ts, key, iv);
}

std::string IosRequestCryptoManager::convertMapToJson(const DataMap& map) {
    return ProviderRegistry::shared().getCryptoProvider()->convertMapToJson(map);
}

std::string IosRequestCryptoManager::getHEngine() {
    return cppLoader_->getHEngine();
}

}  // namespace VornCore
