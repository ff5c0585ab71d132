#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "flutter/CodecError.h"
#include "flutter/EncodableValue.h"

namespace VornPlatform {

// The standard message codec's byte format. Every value starts with one type tag:
//   0 null, 1 true, 2 false, 3 int32, 4 int64, 6 float64, 7 UTF-8 string, 8 uint8 list,
//   9 int32 list, 10 int64 list, 11 float64 list, 12 list, 13 map.
// Numbers are little-endian. Sizes (string and list lengths, map entry counts) take one byte
// below 254, else 254 and a uint16, else 255 and a uint32. A float64 and the elements of the
// int32, int64 and float64 lists are aligned to their element size (4 or 8) relative to the
// start of the message, padded with zero bytes after the tag (and size). A list holds its
// values in order; a map holds key, value, key, value, ...
class StandardMessageCodec {
  public:
    // The type tags of the format.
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

    static std::vector<uint8_t> EncodeMessage(const EncodableValue& value);
    // Throws CodecError when the bytes are not exactly one well-formed value. An empty message
    // decodes as null.
    static EncodableValue DecodeMessage(const uint8_t* data, size_t size);
    static EncodableValue DecodeMessage(const std::vector<uint8_t>& bytes) {
        return DecodeMessage(bytes.data(), bytes.size());
    }

    // Deepest nesting of lists and maps that the decoder accepts.
    static constexpr int kMaxDepth = 256;
};

// Appends values to a message buffer (alignment counts from the buffer's start).
class ByteStreamWriter {
  public:
    explicit ByteStreamWriter(std::vector<uint8_t>& out) : out_(out) {}
    void WriteValue(const EncodableValue& value);
    void WriteSize(size_t size);
    void WriteByte(uint8_t b) { out_.push_back(b); }

  private:
    template <class T>
    void WriteRaw(const T& v);
    void WriteAlignment(size_t alignment);
    std::vector<uint8_t>& out_;
};

// Reads values from a message buffer, never past its end. Besides whole values it reads a value
// piece by piece (its tag, its size, a text's bytes in place), for readers that decode straight
// into their own types, and walks over a value without building it.
class ByteStreamReader {
  public:
    ByteStreamReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    EncodableValue ReadValue(int depth = 0);
    // Checks the value at the position as ReadValue would (the same failures, the same limits)
    // and moves past it without building it.
    void SkipValue(int depth = 0);
    // Where one entry of a map lies in the buffer: its key's tag, its value's tag.
    struct MapEntryAt {
        size_t keyAt;
        size_t valueAt;
    };
    // SkipValue for the value at the position, which also lists where each entry of that value
    // lies when it is a map (nothing for another value).
    void SkipValueListingMap(std::vector<MapEntryAt>& entries);
    uint8_t ReadByte() {
        Need(1);
        return data_[pos_++];
    }
    size_t ReadSize() {
        const uint8_t b = ReadByte();
        if (b < 254) return b;
        return ReadLongSize(b);
    }
    // The bytes of a text whose tag was just read: its size, then the bytes, seen in place (valid
    // as long as the buffer).
    std::string_view ReadStringBody() {
        const size_t count = ReadSize();
        Need(count);
        std::string_view text(reinterpret_cast<const char*>(data_ + pos_), count);
        pos_ += count;
        return text;
    }
    size_t position() const { return pos_; }
    // Moves to `position` (at most the end); alignment still counts from the buffer's start.
    void Seek(size_t position);
    bool AtEnd() const { return pos_ == size_; }

  private:
    template <class T>
    T ReadRaw();
    template <class T>
    std::vector<T> ReadTypedList();
    // The element count of a typed list whose tag was just read, checked against the bytes left,
    // with the position at its first element.
    template <class T>
    size_t ReadTypedListCount();
    // The entry count of a list or map whose tag (at `at`) was just read, checked against the
    // depth limit and the bytes left.
    size_t ReadContainerCount(uint8_t tag, size_t at, int depth);
    void ReadAlignment(size_t alignment);
    void Need(size_t count) const {
        if (count > size_ - pos_) Truncated(count);
    }
    [[noreturn]] void Truncated(size_t count) const;
    // A size of two or four bytes, after its marker byte `b` (254 or 255).
    size_t ReadLongSize(uint8_t b);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace VornPlatform
