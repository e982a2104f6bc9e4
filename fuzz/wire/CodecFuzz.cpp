// Feeds arbitrary bytes to every reader of the room protocol. The first byte picks the reader;
// whatever a reader accepts must encode back to the very same bytes, because the writer has
// exactly one spelling for every message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wire/CallArguments.h"
#include "wire/Codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: {
            const auto messages = wire::DecodeClientFrame(input);
            if (!messages.ok()) break;
            std::string again;
            for (const auto& message : *messages) wire::AppendMessage(again, message);
            if (again != input) std::abort();
            break;
        }
        case 1: {
            const auto messages = wire::DecodeServerFrame(input);
            if (!messages.ok()) break;
            std::string again;
            for (const auto& message : *messages) wire::AppendMessage(again, message);
            if (again != input) std::abort();
            break;
        }
        default: {
            const auto arguments = wire::DecodeArguments(input);
            if (!arguments.ok()) break;
            const auto again = wire::EncodeArguments(*arguments);
            if (!again.ok() || *again != input) std::abort();
            break;
        }
    }
    return 0;
}
