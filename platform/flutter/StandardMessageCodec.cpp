#include "flutter/StandardMessageCodec.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace VornPlatform {
using enum StandardMessageCodec::Tag;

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

void ByteStreamReader::Truncated(size_t count) const {
    throw CodecError("message truncated: " + std::to_string(count) + " bytes needed at offset " +
                     std::to_string(pos_) + ", " + std::to_string(size_ - pos_) + " left");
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

size_t ByteStreamReader::ReadLongSize(uint8_t b) {
    if (b == 254) return ReadRaw<uint16_t>();
    return ReadRaw<uint32_t>();
}

void ByteStreamReader::Seek(size_t position) {
    pos_ = std::min(position, size_);
}

template <class T>
size_t ByteStreamReader::ReadTypedListCount() {
    size_t count = ReadSize();
    ReadAlignment(sizeof(T));
    if (count > (size_ - pos_) / sizeof(T))
        throw CodecError("message truncated: a list of " + std::to_string(count) + " elements of " +
                         std::to_string(sizeof(T)) + " bytes at offset " + std::to_string(pos_) + ", " +
                         std::to_string(size_ - pos_) + " bytes left");
    return count;
}

template <class T>
std::vector<T> ByteStreamReader::ReadTypedList() {
    const size_t count = ReadTypedListCount<T>();
    std::vector<T> items(count);
    if (count) std::memcpy(items.data(), data_ + pos_, count * sizeof(T));
    pos_ += count * sizeof(T);
    return items;
}

size_t ByteStreamReader::ReadContainerCount(uint8_t tag, size_t at, int depth) {
    if (depth >= StandardMessageCodec::kMaxDepth)
        throw CodecError("message nested deeper than " + std::to_string(StandardMessageCodec::kMaxDepth) +
                         " levels at offset " + std::to_string(at));
    size_t count = ReadSize();
    // Every value takes at least one byte: a count past that cannot be right, and checking it
    // first keeps a forged size from reserving memory.
    const size_t perItem = tag == kList ? 1 : 2;
    if (count > (size_ - pos_) / perItem)
        throw CodecError("message truncated: " + std::to_string(count) +
                         (tag == kList ? " items" : " entries") + " announced at offset " +
                         std::to_string(at) + ", " + std::to_string(size_ - pos_) + " bytes left");
    return count;
}

void ByteStreamReader::SkipValue(int depth) {
    const size_t at = pos_;
    const uint8_t tag = ReadByte();
    switch (tag) {
        case kNull:
        case kTrue:
        case kFalse:
            return;
        case kInt32:
            Need(4);
            pos_ += 4;
            return;
        case kInt64:
            Need(8);
            pos_ += 8;
            return;
        case kFloat64:
            ReadAlignment(8);
            Need(8);
            pos_ += 8;
            return;
        case kString: {
            size_t count = ReadSize();
            Need(count);
            pos_ += count;
            return;
        }
        case kUint8List:
            pos_ += ReadTypedListCount<uint8_t>();
            return;
        case kInt32List:
            pos_ += ReadTypedListCount<int32_t>() * sizeof(int32_t);
            return;
        case kInt64List:
            pos_ += ReadTypedListCount<int64_t>() * sizeof(int64_t);
            return;
        case kFloat64List:
            pos_ += ReadTypedListCount<double>() * sizeof(double);
            return;
        case kList:
        case kMap: {
            const size_t values = ReadContainerCount(tag, at, depth) * (tag == kList ? 1 : 2);
            for (size_t i = 0; i < values; ++i) {
                // Texts, the common item, are walked here rather than by a call per item.
                if (pos_ < size_ && data_[pos_] == kString) {
                    ++pos_;
                    const size_t count = ReadSize();
                    Need(count);
                    pos_ += count;
                    continue;
                }
                SkipValue(depth + 1);
            }
            return;
        }
        default:
            throw CodecError("unknown type tag " + std::to_string(tag) + " at offset " + std::to_string(at));
    }
}

void ByteStreamReader::SkipValueListingMap(std::vector<MapEntryAt>& entries) {
    const size_t at = pos_;
    Need(1);
    if (data_[pos_] != kMap) return SkipValue();
    ++pos_;
    const size_t count = ReadContainerCount(kMap, at, 0);
    entries.reserve(entries.size() + count);
    for (size_t i = 0; i < count; ++i) {
        const size_t keyAt = pos_;
        SkipValue(1);
        entries.push_back({keyAt, pos_});
        SkipValue(1);
    }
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
        case kString:
            return EncodableValue(std::string(ReadStringBody()));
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
            const size_t count = ReadContainerCount(tag, at, depth);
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
