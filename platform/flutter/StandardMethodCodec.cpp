/*
 * Turns method calls and reply envelopes into bytes and back, leaving the values inside to the
 * message codec's reader and writer. Encoding appends the parts to one buffer in the order the
 * decoder expects. Decoding reads them in that order, checks the types it needs, and throws
 * CodecError when bytes remain. The codec has no data members, so callers can share the one
 * instance.
 */
#include "flutter/StandardMethodCodec.h"

#include "foundation/NoDestructor.h"

namespace VornPlatform {

namespace {
// The null written for an absent value. Both arms of `v ? *v : *kNull` are lvalues, so the value is
// written where it lies instead of being copied first.
NoDestructor<const EncodableValue> kNull;
}  // namespace

const StandardMethodCodec& StandardMethodCodec::GetInstance() {
    static NoDestructor<const StandardMethodCodec> codec;
    return *codec;
}

// For method "a" without arguments the bytes are 7, 1, 97, 0: string tag, size, text, then the
// null tag. The null must be written, because the decoder expects a second value after the name.
std::vector<uint8_t> StandardMethodCodec::EncodeMethodCall(const MethodCall& call) const {
    std::vector<uint8_t> out;
    ByteStreamWriter writer(out);
    writer.WriteValue(EncodableValue(call.method_name()));
    writer.WriteValue(call.arguments() ? *call.arguments() : *kNull);
    return out;
}

std::unique_ptr<MethodCall> StandardMethodCodec::DecodeMethodCall(const uint8_t* data, size_t size) const {
    ByteStreamReader reader(data, size);
    EncodableValue name = reader.ReadValue();
    auto* text = std::get_if<std::string>(&name);
    if (!text) throw CodecError(std::string("method call name is ") + typeName(name) + ", not a string");
    // The arguments are checked here, whole, and decoded only when a reader asks for them; the
    // same pass notes where the entries of an argument map lie.
    const size_t argumentsAt = reader.position();
    // Stays empty when the arguments are not a map.
    std::vector<ByteStreamReader::MapEntryAt> entries;
    reader.SkipValueListingMap(entries);
    if (!reader.AtEnd())
        throw CodecError(std::to_string(size - reader.position()) + " bytes left over after the method call");
    // The whole message is copied, not just the arguments, so that argumentsAt and the entry
    // offsets still count from the buffer's start, as the alignment of numbers does.
    return std::make_unique<MethodCall>(std::move(*text), std::vector<uint8_t>(data, data + size),
                                        argumentsAt, std::move(entries));
}

std::vector<uint8_t> StandardMethodCodec::EncodeSuccessEnvelope(const EncodableValue* result) const {
    std::vector<uint8_t> out;
    ByteStreamWriter writer(out);
    writer.WriteByte(0);
    // Without a result the envelope is the two bytes 0, 0, which keeps it distinct from the empty
    // message that means not implemented.
    writer.WriteValue(result ? *result : *kNull);
    return out;
}

std::vector<uint8_t> StandardMethodCodec::EncodeErrorEnvelope(const std::string& code,
                                                              const std::string& message,
                                                              const EncodableValue* details) const {
    std::vector<uint8_t> out;
    ByteStreamWriter writer(out);
    writer.WriteByte(1);
    writer.WriteValue(EncodableValue(code));
    // An empty message is sent as null, so it decodes as an absent errorMessage rather than an
    // empty string.
    writer.WriteValue(message.empty() ? EncodableValue() : EncodableValue(message));
    writer.WriteValue(details ? *details : *kNull);
    return out;
}

MethodEnvelope StandardMethodCodec::DecodeEnvelope(const uint8_t* data, size_t size) const {
    MethodEnvelope envelope;
    if (size == 0) return envelope;  // not implemented
    ByteStreamReader reader(data, size);
    const uint8_t flag = reader.ReadByte();
    if (flag == 0) {
        envelope.kind = MethodEnvelope::Kind::Success;
        envelope.value = reader.ReadValue();
    } else if (flag == 1) {
        envelope.kind = MethodEnvelope::Kind::Error;
        EncodableValue code = reader.ReadValue();
        auto* codeText = std::get_if<std::string>(&code);
        if (!codeText)
            throw CodecError(std::string("error envelope code is ") + typeName(code) + ", not a string");
        envelope.errorCode = *codeText;
        EncodableValue message = reader.ReadValue();
        if (auto* m = std::get_if<std::string>(&message))
            envelope.errorMessage = *m;
        else if (!message.IsNull())
            throw CodecError(std::string("error envelope message is ") + typeName(message) +
                             ", not a string");
        envelope.errorDetails = reader.ReadValue();
        // The stack trace may be missing; when present its type is checked, but the text is
        // dropped because MethodEnvelope has no field for it.
        if (!reader.AtEnd()) {
            EncodableValue stack = reader.ReadValue();
            if (!stack.IsNull() && !std::holds_alternative<std::string>(stack))
                throw CodecError(std::string("error envelope stack trace is ") + typeName(stack));
        }
    } else {
        throw CodecError("unknown envelope kind " + std::to_string(flag));
    }
    if (!reader.AtEnd())
        throw CodecError(std::to_string(size - reader.position()) + " bytes left over after the envelope");
    return envelope;
}

}  // namespace VornPlatform
