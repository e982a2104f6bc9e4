#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/Assert.h"
#include "engine/Log.h"

namespace {

// Broken assertions become exceptions, so the test that hit one fails with the message
// instead of aborting the whole executable.
struct AssertionFailure : std::logic_error {
    using std::logic_error::logic_error;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    engine::SetAssertHandler([](std::string_view expression, std::string_view message, std::string_view file,
                                int line) {
        throw AssertionFailure(std::string(expression) + " (" + std::string(message) + ") at " + std::string(file) +
                               ":" + std::to_string(line));
    });
    // Warnings and errors still show on the console; tests capture what they check.
    const char* level = std::getenv("POKER_TEST_LOG");
    engine::Log::SetMinimumLevel(level != nullptr && std::string(level) == "info" ? engine::LogLevel::INFO
                                                                                    : engine::LogLevel::WARNING);
    engine::Log::AddSink(std::make_shared<engine::ConsoleLogSink>());
    return RUN_ALL_TESTS();
}
