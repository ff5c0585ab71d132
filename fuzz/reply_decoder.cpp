// Fuzzes the decoder of the servers' reply record: any reply text must decode or be refused with
// std::invalid_argument or the JSON parser's own failure, never crash or trip a sanitizer; a
// record that decodes must encode and decode back to itself. The first byte picks whether
// unknown keys are ignored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/vitals/requestHandler/BaseWebResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool ignoreUnknownKeys = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        const auto reply = VornCore::BaseWebResponse::decode(text, ignoreUnknownKeys);
        const auto again = VornCore::BaseWebResponse::decode(reply.toJson());
        if (!(again == reply) || again.hashCode() != reply.hashCode()) std::abort();
        (void)reply.toString();
    } catch (const std::invalid_argument&) {
    } catch (const nlohmann::ordered_json::exception&) {
    }
    return 0;
}
