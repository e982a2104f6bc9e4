/*
 * Encodes and decodes the primitive values that messages are built from. The writer appends
 * without checking limits, so its callers must do that beforehand, while the reader checks each
 * length and format as it goes. Composite fields such as texts, values and property tables are
 * built on the byte and varint methods, and a failure in one of those surfaces through the shared
 * error state.
 */
#include "wire/ByteStream.h"

#include <cstring>

#include "engine/Utf8.h"
#include "wire/Limits.h"

namespace wire {
namespace {

enum ValueTag : std::uint8_t { TAG_INT32 = 0, TAG_FLOAT = 1, TAG_FALSE = 2, TAG_TRUE = 3, TAG_TEXT = 4 };

}  // namespace

// Sends seven bits per byte, lowest first, with the high bit set on each byte but the last: 300
// becomes 0xAC 0x02.
void ByteWriter::Varint(std::uint64_t value) {
    while (value >= 0x80) {
        U8(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    U8(static_cast<std::uint8_t>(value));
}

// Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
// become 0, 1, 2, 3.
void ByteWriter::SignedVarint(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    Varint((bits << 1) ^ (value < 0 ? 0xFFFFFFFFu : 0u));
}

void ByteWriter::F32(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Shifting fixes the byte order on the wire whatever the order of the host.
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void ByteWriter::Text(std::string_view text) {
    Varint(text.size());
    out_.append(text);
}

void ByteWriter::ValueField(const Value& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        U8(TAG_INT32);
        SignedVarint(*i);
    } else if (const auto* f = std::get_if<float>(&value)) {
        U8(TAG_FLOAT);
        F32(*f);
    } else if (const auto* b = std::get_if<bool>(&value)) {
        U8(*b ? TAG_TRUE : TAG_FALSE);
    } else {
        U8(TAG_TEXT);
        Text(std::get<std::string>(value));
    }
}

void ByteWriter::PropertiesField(const Properties& properties) {
    Varint(properties.size());
    for (const auto& [key, value] : properties) {
        Text(key);
        ValueField(value);
    }
}

// Keeps the first message, which names the real cause, and jumps to the end so that nothing more
// can be read.
void ByteReader::Fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    position_ = data_.size();
}

std::uint8_t ByteReader::U8(std::string_view what) {
    if (!ok()) return 0;
    if (position_ >= data_.size()) {
        Fail("truncated " + std::string(what));
        return 0;
    }
    return static_cast<std::uint8_t>(data_[position_++]);
}

bool ByteReader::Bool(std::string_view what) {
    const auto byte = U8(what);
    if (byte > 1) Fail("bad flag in " + std::string(what));
    return byte == 1;
}

std::uint64_t ByteReader::Varint(std::string_view what) {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (!ok()) return 0;
        const auto byte = U8(what);
        if (!ok()) return 0;
        // Nine bytes have supplied 63 bits, so the tenth may add just one. A larger value, or a
        // continuation bit, would not fit in 64 bits.
        if (shift == 63 && byte > 1) break;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            // The writer never ends a number with a zero continuation byte; accepting one would
            // let the same number arrive in many spellings.
            if (byte == 0 && shift > 0) Fail("overlong number in " + std::string(what));
            return value;
        }
    }
    Fail("number too large in " + std::string(what));
    return 0;
}

std::uint32_t ByteReader::U32(std::string_view what) {
    const auto value = Varint(what);
    if (value > 0xFFFFFFFFu) {
        Fail("number too large in " + std::string(what));
        return 0;
    }
    return static_cast<std::uint32_t>(value);
}

std::int32_t ByteReader::SignedVarint(std::string_view what) {
    const auto bits = U32(what);
    // Undoes the zigzag: 3 gives 1 ^ 0xFFFFFFFF, which is -2.
    return static_cast<std::int32_t>((bits >> 1) ^ (0u - (bits & 1u)));
}

float ByteReader::F32(std::string_view what) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(U8(what)) << (8 * i);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string_view ByteReader::Bytes(std::size_t count, std::string_view what) {
    if (!ok()) return {};
    if (count > Remaining()) {
        Fail("truncated " + std::string(what));
        return {};
    }
    const auto bytes = data_.substr(position_, count);
    position_ += count;
    return bytes;
}

std::string ByteReader::Text(std::size_t maxBytes, std::string_view what) {
    const auto length = Varint(what);
    if (!ok()) return {};
    // Checked before the cast below, so a huge length can't be cut down to a plausible one.
    if (length > maxBytes) {
        Fail(std::string(what) + " longer than " + std::to_string(maxBytes) + " bytes");
        return {};
    }
    const auto bytes = Bytes(static_cast<std::size_t>(length), what);
    if (!ok()) return {};
    if (!IsValidUtf8(bytes)) {
        Fail(std::string(what) + " is not valid UTF-8");
        return {};
    }
    return std::string(bytes);
}

std::size_t ByteReader::Count(std::size_t maxCount, std::string_view what) {
    const auto count = Varint(what);
    if (!ok()) return 0;
    if (count > maxCount) {
        Fail("more than " + std::to_string(maxCount) + " " + std::string(what));
        return 0;
    }
    // Since an item takes at least one byte, a count above the bytes left must be false. Refusing
    // it here lets callers reserve memory for the result.
    if (count > Remaining()) {
        Fail("truncated " + std::string(what));
        return 0;
    }
    return static_cast<std::size_t>(count);
}

Value ByteReader::ValueField(std::size_t maxTextBytes, std::string_view what) {
    switch (U8(what)) {
        case TAG_INT32: return SignedVarint(what);
        case TAG_FLOAT: return F32(what);
        // A bool is carried by the tag itself; no value byte follows.
        case TAG_FALSE: return false;
        case TAG_TRUE: return true;
        case TAG_TEXT: return Text(maxTextBytes, what);
        default: Fail("unknown value kind in " + std::string(what)); return false;
    }
}

Properties ByteReader::PropertiesField(std::string_view what) {
    Properties properties;
    const auto start = position_;
    const auto count = Count(MAX_PROPERTIES, what);
    const std::string* previous = nullptr;
    for (std::size_t i = 0; i < count && ok(); ++i) {
        auto key = Text(MAX_NAME_BYTES, "property key");
        auto value = ValueField(MAX_PROPERTY_TEXT_BYTES, "property value");
        if (!ok()) break;
        if (key.empty()) {
            Fail("empty property key in " + std::string(what));
            break;
        }
        // Strict order gives each table a single spelling and also rules out duplicates: "a"
        // followed by "a" fails. It makes the end the right insertion hint too.
        if (previous != nullptr && !(*previous < key)) {
            Fail("property keys out of order in " + std::string(what));
            break;
        }
        previous = &properties.emplace_hint(properties.end(), std::move(key), std::move(value))->first;
    }
    // Measured from before the count, so it covers the same bytes as EncodedSize.
    if (ok() && position_ - start > MAX_PROPERTIES_BYTES) {
        Fail(std::string(what) + " larger than " + std::to_string(MAX_PROPERTIES_BYTES) + " bytes");
    }
    // A failed table comes back empty, not partly filled.
    if (!ok()) return {};
    return properties;
}

bool IsValidUtf8(std::string_view text) { return engine::IsValidUtf8(text); }

}  // namespace wire
