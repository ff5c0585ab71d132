#include "flutter/StandardMessageCodec.h"

#include <cstring>
#include <limits>
#include <string>

namespace VornPlatform {
namespace {
enum Tag : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
};
}  // namespace

template <class T>
void ByteStreamWriter::WriteRaw(const T& v) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));  // the host is little-endian, as the format is
    out_.insert(out_.end(), bytes, bytes + sizeof(T));
}

void ByteStreamWriter::WriteAlignment(size_t alignment) {
    while (out_.size() % alignment != 0) out_.push_back(0);
}

void ByteStreamWriter::WriteSize(size_t size) {
    if (size < 254) {
        WriteByte(static_cast<uint8_t>(size));
    } else if (size <= 0xffff) {
        WriteByte(254);
        WriteRaw(static_cast<uint16_t>(size));
    } else {
        WriteByte(255);
        WriteRaw(static_cast<uint32_t>(size));
    }
}

void ByteStreamWriter::WriteValue(const EncodableValue& value) {
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                WriteByte(kNull);
            } else if constexpr (std::is_same_v<T, bool>) {
                WriteByte(v ? kTrue : kFalse);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                WriteByte(kInt32);
                WriteRaw(v);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                WriteByte(kInt64);
                WriteRaw(v);
            } else if constexpr (std::is_same_v<T, double>) {
                WriteByte(kFloat64);
                WriteAlignment(8);
                WriteRaw(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                WriteByte(kString);
                WriteSize(v.size());
                out_.insert(out_.end(), v.begin(), v.end());
            } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
                WriteByte(kUint8List);
                WriteSize(v.size());
                out_.insert(out_.end(), v.begin(), v.end());
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                WriteByte(kList);
                WriteSize(v.size());
                for (const auto& item : v) WriteValue(item);
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                WriteByte(kMap);
                WriteSize(v.size());
                for (const auto& [key, item] : v) {
                    WriteValue(key);
                    WriteValue(item);
                }
            } else {
                using E = typename T::value_type;
                WriteByte(std::is_same_v<E, int32_t>   ? kInt32List
                          : std::is_same_v<E, int64_t> ? kInt64List
                                                       : kFloat64List);
                WriteSize(v.size());
                WriteAlignment(sizeof(E));
                for (const auto& item : v) WriteRaw(item);
            }
        },
        static_cast<const EncodableVariant&>(value));
}

void ByteStreamReader::Need(size_t count) const {
    if (count > size_ - pos_)
        throw CodecError("message truncated: " + std::to_string(count) + " bytes needed at offset " +
                         std::to_string(pos_) + ", " + std::to_string(size_ - pos_) + " left");
}

uint8_t ByteStreamReader::ReadByte() {
    Need(1);
    return data_[pos_++];
}

template <class T>
T ByteStreamReader::ReadRaw() {
    Need(sizeof(T));
    T v;
    std::memcpy(&v, data_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
}

void ByteStreamReader::ReadAlignment(size_t alignment) {
    size_t mod = pos_ % alignment;
    if (mod == 0) return;
    Need(alignment - mod);
    pos_ += alignment - mod;
}

size_t ByteStreamReader::ReadSize() {
    uint8_t b = ReadByte();
    if (b < 254) return b;
    if (b == 254) return ReadRaw<uint16_t>();
    return ReadRaw<uint32_t>();
}

template <class T>
std::vector<T> ByteStreamReader::ReadTypedList() {
    size_t count = ReadSize();
    ReadAlignment(sizeof(T));
    if (count > (size_ - pos_) / sizeof(T))
        throw CodecError("message truncated: a list of " + std::to_string(count) + " elements of " +
                         std::to_string(sizeof(T)) + " bytes at offset " + std::to_string(pos_) + ", " +
                         std::to_string(size_ - pos_) + " bytes left");
    std::vector<T> items(count);
    if (count) std::memcpy(items.data(), data_ + pos_, count * sizeof(T));
    pos_ += count * sizeof(T);
    return items;
}

EncodableValue ByteStreamReader::ReadValue(int depth) {
    const size_t at = pos_;
    const uint8_t tag = ReadByte();
    switch (tag) {
        case kNull:
            return EncodableValue();
        case kTrue:
            return EncodableValue(true);
        case kFalse:
            return EncodableValue(false);
        case kInt32:
            return EncodableValue(ReadRaw<int32_t>());
        case kInt64:
            return EncodableValue(ReadRaw<int64_t>());
        case kFloat64:
            ReadAlignment(8);
            return EncodableValue(ReadRaw<double>());
        case kString: {
            size_t count = ReadSize();
            Need(count);
            std::string text(reinterpret_cast<const char*>(data_ + pos_), count);
            pos_ += count;
            return EncodableValue(std::move(text));
        }
        case kUint8List:
            return EncodableValue(ReadTypedList<uint8_t>());
        case kInt32List:
            return EncodableValue(ReadTypedList<int32_t>());
        case kInt64List:
            return EncodableValue(ReadTypedList<int64_t>());
        case kFloat64List:
            return EncodableValue(ReadTypedList<double>());
        case kList:
        case kMap: {
            if (depth >= StandardMessageCodec::kMaxDepth)
                throw CodecError("message nested deeper than " +
                                 std::to_string(StandardMessageCodec::kMaxDepth) + " levels at offset " +
                                 std::to_string(at));
            size_t count = ReadSize();
            // Every value takes at least one byte: a count past that cannot be right, and
            // checking it first keeps a forged size from reserving memory.
            const size_t perItem = tag == kList ? 1 : 2;
            if (count > (size_ - pos_) / perItem)
                throw CodecError("message truncated: " + std::to_string(count) +
                                 (tag == kList ? " items" : " entries") + " announced at offset " +
                                 std::to_string(at) + ", " + std::to_string(size_ - pos_) + " bytes left");
            if (tag == kList) {
                EncodableList list;
                list.reserve(count);
                for (size_t i = 0; i < count; ++i) list.push_back(ReadValue(depth + 1));
                return EncodableValue(std::move(list));
            }
            EncodableMap map;
            map.entries_.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                EncodableValue key = ReadValue(depth + 1);
                EncodableValue item = ReadValue(depth + 1);
                map.append(std::move(key), std::move(item));
            }
            return EncodableValue(std::move(map));
        }
        default:
            throw CodecError("unknown type tag " + std::to_string(tag) + " at offset " + std::to_string(at));
    }
}

std::vector<uint8_t> StandardMessageCodec::EncodeMessage(const EncodableValue& value) {
    std::vector<uint8_t> out;
    ByteStreamWriter(out).WriteValue(value);
    return out;
}

EncodableValue StandardMessageCodec::DecodeMessage(const uint8_t* data, size_t size) {
    if (size == 0) return EncodableValue();
    ByteStreamReader reader(data, size);
    EncodableValue value = reader.ReadValue();
    if (!reader.AtEnd())
        throw CodecError(std::to_string(size - reader.position()) +
                         " bytes left over after the value at offset " + std::to_string(reader.position()));
    return value;
}

}  // namespace VornPlatform
