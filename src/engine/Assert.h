#pragma once

#include <functional>
#include <string_view>

namespace engine {

// Assertions stay on in every build. A broken invariant in a peer's table is reported where it
// happens; tests replace the handler so that a failed assertion fails the test instead of
// aborting the process.
using AssertHandler = std::function<void(std::string_view expression, std::string_view message,
                                         std::string_view file, int line)>;

void SetAssertHandler(AssertHandler handler);
[[noreturn]] void AssertFailed(std::string_view expression, std::string_view message, std::string_view file,
                               int line);

}  // namespace engine

#define POKER_ASSERT(condition, message)                                              \
    do {                                                                              \
        if (!(condition)) ::engine::AssertFailed(#condition, (message), __FILE__, __LINE__); \
    } while (false)
