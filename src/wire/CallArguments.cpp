/*
 * Packs the arguments of a call into a count followed by tagged values, and unpacks them again.
 * Both directions apply the same limits on count, text length and total size, so the sender gets
 * an error before a receiver would refuse the bytes.
 */
#include "wire/CallArguments.h"

#include "wire/ByteStream.h"
#include "wire/Limits.h"

namespace wire {

engine::Result<std::string> EncodeArguments(std::span<const Value> arguments) {
    if (arguments.size() > MAX_ARGUMENTS) {
        return engine::Fail("a remote call takes at most " + std::to_string(MAX_ARGUMENTS) + " arguments");
    }
    std::string bytes;
    ByteWriter writer(bytes);
    writer.Varint(arguments.size());
    for (const auto& argument : arguments) {
        if (const auto* text = std::get_if<std::string>(&argument)) {
            if (text->size() > MAX_TEXT_ARGUMENT_BYTES) {
                return engine::Fail("a text argument is longer than " + std::to_string(MAX_TEXT_ARGUMENT_BYTES) +
                                    " bytes");
            }
            if (!IsValidUtf8(*text)) return engine::Fail("a text argument is not valid UTF-8");
        }
        writer.ValueField(argument);
    }
    // The total can be tested only now, because varints make the size depend on the values.
    if (bytes.size() > MAX_ARGUMENTS_BYTES) {
        return engine::Fail("the arguments are larger than " + std::to_string(MAX_ARGUMENTS_BYTES) + " bytes");
    }
    return bytes;
}

engine::Result<std::vector<Value>> DecodeArguments(std::string_view bytes) {
    if (bytes.size() > MAX_ARGUMENTS_BYTES) return engine::Fail("arguments larger than the limit");
    ByteReader reader(bytes);
    std::vector<Value> arguments;
    // Count returns 0 on failure and at most MAX_ARGUMENTS otherwise, which bounds the reserve
    // below.
    const auto count = reader.Count(MAX_ARGUMENTS, "arguments");
    arguments.reserve(count);
    for (std::size_t i = 0; i < count && reader.ok(); ++i) {
        arguments.push_back(reader.ValueField(MAX_TEXT_ARGUMENT_BYTES, "argument"));
    }
    // Leftover bytes mean that the count and the content disagree, so the whole list is refused.
    if (reader.ok() && !reader.AtEnd()) reader.Fail("bytes after the last argument");
    if (!reader.ok()) return engine::Fail("bad call arguments: " + reader.error());
    return arguments;
}

}  // namespace wire
