// Fuzzes the standard codec's decoders (a message, a method call, a reply envelope): any bytes
// must decode or be refused with a CodecError, never crash or read past the buffer. What decodes
// must encode to bytes that decode to the same value again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "flutter/StandardMethodCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace VornPlatform;
    const auto& codec = StandardMethodCodec::GetInstance();
    try {
        const EncodableValue value = StandardMessageCodec::DecodeMessage(data, size);
        const auto once = StandardMessageCodec::EncodeMessage(value);
        // Bytes compare NaN payloads exactly, where value equality would not.
        if (StandardMessageCodec::EncodeMessage(StandardMessageCodec::DecodeMessage(once)) != once)
            std::abort();
    } catch (const CodecError&) {
    }
    try {
        const auto call = codec.DecodeMethodCall(data, size);
        const auto once = codec.EncodeMethodCall(*call);
        if (codec.EncodeMethodCall(*codec.DecodeMethodCall(once.data(), once.size())) != once) std::abort();
    } catch (const CodecError&) {
    }
    try {
        (void)codec.DecodeEnvelope(data, size);
    } catch (const CodecError&) {
    }
    return 0;
}
