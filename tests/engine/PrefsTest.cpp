/*
 * Checks that a file-backed store of typed settings brings its values back in a new instance and
 * recovers from a file it cannot use. Every test works in a temporary directory named after
 * itself, wiped before and after, and plays a restart by opening a second store on the same path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/Log.h"
#include "engine/Prefs.h"

namespace {

class PrefsTest : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("prefs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Must stay below dir, since members are initialised in the order they are declared.
    std::filesystem::path file = dir / "prefs.json";
    void SetUp() override { std::filesystem::remove_all(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(PrefsTest, TypedValuesSurviveARestart) {
    {
        // The block destroys this store before the next one opens the file, so the second can only
        // know what reached the disk.
        engine::FilePrefs prefs(file);
        prefs.SetInt("reconnection_seat_index", -1);
        prefs.SetFloat("volume", 1.0f);  // a whole float stays a float
        prefs.SetString("PD", "{\"playerName\":\"Ann \\u2660\"}");
        prefs.SetString("gone", "x");
        prefs.DeleteKey("gone");
    }
    engine::FilePrefs again(file);
    EXPECT_EQ(again.GetInt("reconnection_seat_index"), -1);
    EXPECT_EQ(again.GetFloat("volume"), 1.0f);
    EXPECT_EQ(again.GetInt("volume"), 0);  // another type reads as the default
    EXPECT_EQ(again.GetString("PD"), "{\"playerName\":\"Ann \\u2660\"}");
    EXPECT_FALSE(again.HasKey("gone"));
    EXPECT_EQ(again.GetString("absent"), "");
    EXPECT_FALSE(std::filesystem::exists(dir / "prefs.json.tmp"));
}

TEST_F(PrefsTest, CorruptFileIsMovedAsideAndTheStoreStartsClean) {
    std::filesystem::create_directories(dir);
    // JSON cut short, valid JSON that is no object, and a value of the wrong type.
    for (const char* damaged : {"{\"ints\": {\"a\": 1", "[1,2,3]", "{\"ints\": {\"a\": \"text\"}}"}) {
        std::ofstream(file) << damaged;
        auto capture = std::make_shared<engine::CaptureLogSink>();
        engine::Log::AddSink(capture);
        engine::FilePrefs prefs(file);
        engine::Log::RemoveSink(capture);
        EXPECT_FALSE(prefs.HasKey("a")) << damaged;
        EXPECT_TRUE(capture->Contains("moved it to")) << damaged;
        prefs.SetInt("b", 2);
        // The first store is still alive here, so the write must reach the file without waiting
        // for its destructor.
        EXPECT_EQ(engine::FilePrefs(file).GetInt("b"), 2);
        std::filesystem::remove(file);
    }
    // Each damaged file was kept for inspection.
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        aside += entry.path().filename().string().find(".corrupt") != std::string::npos;
    }
    // Three rounds leave three files only if each gets a name of its own.
    EXPECT_EQ(aside, 3);
}

}  // namespace
