// Fuzzes the standard codec's decoders (a message, a method call, a reply envelope): any bytes
// must decode or be refused with a CodecError, never crash or read past the buffer. What decodes
// must encode to bytes that decode to the same value again. The plug-in's argument reader, which
// reads a decoded call's text maps in place from its bytes, must answer exactly as the reader of
// the decoded value does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ArgumentReader.h"
#include "flutter/StandardMethodCodec.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

template <class Map>
Entries entriesOf(const Map& map) {
    Entries out;
    for (const auto& [key, value] : map) out.emplace_back(key, value);
    return out;
}

// Every text map and text-map list under the arguments' keys, read both ways.
void compareReaders(const VornPlatform::MethodCall& call) {
    using VornFlutterBridge::ArgumentReader;
    const auto* arguments = call.arguments();
    const auto* map = arguments ? std::get_if<VornPlatform::EncodableMap>(arguments) : nullptr;
    if (!map) return;
    const ArgumentReader inPlace(call);
    const ArgumentReader fromValue(arguments);
    if (inPlace.hasMap() != fromValue.hasMap()) std::abort();
    for (const auto& [k, v] : *map) {
        const auto* key = std::get_if<std::string>(&k);
        if (!key) continue;
        const auto a = inPlace.textMap(*key);
        const auto b = fromValue.textMap(*key);
        if (a.has_value() != b.has_value() || (a && entriesOf(*a) != entriesOf(*b))) std::abort();
        const auto listA = inPlace.textMapList(*key);
        const auto listB = fromValue.textMapList(*key);
        if (listA.has_value() != listB.has_value()) std::abort();
        if (!listA) continue;
        if (listA->size() != listB->size()) std::abort();
        for (size_t i = 0; i < listA->size(); ++i) {
            if (entriesOf((*listA)[i]) != entriesOf((*listB)[i])) std::abort();
        }
    }
}

}  // namespace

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
        compareReaders(*call);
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
