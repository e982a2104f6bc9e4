#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wire/Value.h"

namespace wire {

// Appends the codec's primitive encodings to a byte string: unsigned LEB128 varints (minimal
// length), zigzag varints for signed numbers, little-endian 32-bit floats, length-prefixed
// texts, tagged values and sorted property tables.
class ByteWriter {
public:
    explicit ByteWriter(std::string& out) : out_(out) {}

    void U8(std::uint8_t value) { out_.push_back(static_cast<char>(value)); }
    void Bool(bool value) { U8(value ? 1 : 0); }
    void Varint(std::uint64_t value);
    void SignedVarint(std::int32_t value);
    void F32(float value);
    void Text(std::string_view text);
    void Bytes(std::string_view bytes) { out_.append(bytes); }
    void ValueField(const Value& value);
    void PropertiesField(const Properties& properties);

    std::string& Out() { return out_; }

private:
    std::string& out_;
};

// Reads what ByteWriter writes, checking every length against the bytes left and the limit
// the caller gives. The first failure latches: later reads return empty values, so a decoder
// reads its fields straight through and checks ok() once at the end.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : data_(bytes) {}

    std::uint8_t U8(std::string_view what);
    bool Bool(std::string_view what);
    std::uint64_t Varint(std::string_view what);
    std::uint32_t U32(std::string_view what);
    std::int32_t SignedVarint(std::string_view what);
    float F32(std::string_view what);
    std::string Text(std::size_t maxBytes, std::string_view what);
    std::string_view Bytes(std::size_t count, std::string_view what);
    // A count of items that follow, each at least one byte long.
    std::size_t Count(std::size_t maxCount, std::string_view what);
    Value ValueField(std::size_t maxTextBytes, std::string_view what);
    // A property table: keys strictly ascending (so no key twice), values within the limits
    // of Limits.h.
    Properties PropertiesField(std::string_view what);

    void Fail(std::string message);
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    bool AtEnd() const { return position_ == data_.size(); }
    std::size_t Remaining() const { return data_.size() - position_; }

private:
    std::string_view data_;
    std::size_t position_ = 0;
    std::string error_;
};

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace wire
