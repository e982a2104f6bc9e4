/*
 * Reports a failed assertion to the replaceable handler first; if that returns, logs the text as
 * an error and aborts.
 */
#include "engine/Assert.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Log.h"

namespace engine {
namespace {

AssertHandler& Handler() {
    static AssertHandler handler;
    return handler;
}

}  // namespace

void SetAssertHandler(AssertHandler handler) { Handler() = std::move(handler); }

void AssertFailed(std::string_view expression, std::string_view message, std::string_view file, int line) {
    // A handler can prevent the abort only by not returning, for example by throwing.
    if (Handler()) Handler()(expression, message, file, line);
    std::string text = "assertion failed: ";
    text.append(expression).append(" (").append(message).append(") at ").append(file).append(":");
    text.append(std::to_string(line));
    Log::Error("assert", text);
    std::fflush(stderr);
    std::abort();
}

}  // namespace engine
