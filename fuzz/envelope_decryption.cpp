// Fuzzes the decryption of encrypted replies: any cipher text (and any key and IV text) must
// decrypt or give an error text beginning "Error", never crash or trip a sanitizer. A text that
// decrypts must encrypt and decrypt back to the same plain text. The first byte picks the form:
// even, the rest is a cipher text under a fixed throw-away key and IV; odd, the rest is
// "<cipher text>\n<Base64 key>\n<Base64 IV>".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "iosRequestCryptoLogic.h"

namespace {

// A throw-away key and IV of this harness only (32 and 16 bytes, Base64).
const std::string kKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
const std::string kIv = "ICEiIyQlJicoKSorLC0uLw==";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    using PlovaCode::iosRequestCryptoLogic;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string cipher = rest, key = kKey, iv = kIv;
    if ((data[0] & 1) != 0) {
        const size_t first = rest.find('\n');
        const size_t second = first == std::string::npos ? std::string::npos : rest.find('\n', first + 1);
        if (second == std::string::npos) return 0;
        cipher = rest.substr(0, first);
        key = rest.substr(first + 1, second - first - 1);
        iv = rest.substr(second + 1);
    }
    const std::string plain = iosRequestCryptoLogic::getDecryptedMessage(cipher, 0, key, iv);
    if (plain.rfind("Error", 0) == 0) return 0;
    const std::string again = iosRequestCryptoLogic::getEncryptedMessage(plain, 0, key, iv);
    if (again.rfind("Error", 0) == 0) std::abort();
    if (iosRequestCryptoLogic::getDecryptedMessage(again, 0, key, iv) != plain) std::abort();
    return 0;
}
