/*
 * Checks the text answers for poker hand lines at two levels: EvaluateHandLine, which turns one
 * line into a result or an error, and RunPokerEval, which reads a stream of lines and writes one
 * answer for each. Tables of cases fix the exact wording of results and errors for single lines.
 * The stream tests then cover the "error: " prefix and the exit code, use EvaluateHandLine as the
 * reference for RunPokerEval, and finally check the moment of each answer through a stream buffer
 * that records the output whenever input runs out.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cards/PokerEval.h"

namespace cards {
namespace {

TEST(PokerEval, PrintsTypeWeightsAndTheFiveCards) {
    // Omaha plays exactly two hole cards with three of the board. So four hearts in the hand and
    // two on the board make no flush, only A K 9 8 7, and four sevens on the board count as three,
    // giving FULLHOUSE 7,13. An ace below a five-high straight weighs 5, not 14, yet is printed
    // last. "10h" is accepted as input but comes out as "Th".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"texas 2d 7c | 9h 9c Kd Ks 4h", "TWOPAIR 13,9,7 7c 9h 9c Kd Ks"},
        {"texas Ah Kh |", "NONE - -"},
        {"omaha Ah Kh Qh Jh | ", "NONE - -"},
        {"texas 2d 7c | Ts Js Qs Ks As", "ROYALFLUSH 14 Ts Js Qs Ks As"},
        {"texas 10h 9c | 8d 7s 6h", "STRAIGHT 10 6h 7s 8d 9c Th"},
        {"texas Ah 2c | 3d 4s 5h Kd", "STRAIGHT 5 2c 3d 4s 5h Ah"},
        {"omaha Ah Kh Qh Jh | 2h 3h 7c 8d 9s", "HIGHCARD 14,13,9,8,7 7c 8d 9s Kh Ah"},
        {"omaha Kd Kc 3s 4h | 7c 7d 7h 7s 2c", "FULLHOUSE 7,13 7c 7d 7h Kd Kc"},
        {"  texas\t2d  7c|9h 9c Kd  Ks 4h\r", "TWOPAIR 13,9,7 7c 9h 9c Kd Ks"},
    };
    for (const auto& [line, expected] : cases) {
        auto result = EvaluateHandLine(line);
        // Stops the test at a line that gave an error, because the next check dereferences the
        // result.
        ASSERT_TRUE(result.ok()) << line << ": " << result.error();
        EXPECT_EQ(*result, expected) << line;
    }
}

TEST(PokerEval, SaysWhyALineCannotBeRead) {
    // Where a line could be faulted in several ways, the text also fixes which fault is named:
    // five cards without a bar are reported as a missing '|', not as a wrong number of hole cards.
    // Ranks are case-sensitive, and "Td" and "10d" are the same card, so that pair is a duplicate.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "empty line"},
        {"texas 2d 7c 9h 9c Kd", "missing '|' between the hole cards and the board"},
        {"texas 2d 7c | 9h | 9c Kd Ks", "more than one '|'"},
        {"| 9h 9c Kd", "missing game (texas or omaha)"},
        {"holdem 2d 7c | 9h 9c Kd", "unknown game 'holdem' (texas or omaha)"},
        {"texas 2d 7c 8c | 9h 9c Kd", "texas takes 2 hole cards, got 3"},
        {"omaha 2d 7c | 9h 9c Kd", "omaha takes 4 hole cards, got 2"},
        {"texas 2d 7c | 9h 9c", "the board takes 0, 3, 4 or 5 cards, got 2"},
        {"texas 2d 7c | 9h 9c Kd Ks 4h 5h", "the board takes 0, 3, 4 or 5 cards, got 6"},
        {"texas 2d 1c | 9h 9c Kd", "unknown card '1c'"},
        {"texas 2d 7x | 9h 9c Kd", "unknown card '7x'"},
        {"texas 2d kc | 9h 9c Kd", "unknown card 'kc'"},
        {"texas 2d 7c | 9h 9c 2d", "card '2d' appears twice"},
        {"texas Td 7c | 10d 9c 2d", "card 'Td' appears twice"},
    };
    for (const auto& [line, reason] : cases) {
        auto result = EvaluateHandLine(line);
        ASSERT_FALSE(result.ok()) << line;
        EXPECT_EQ(result.error(), reason) << line;
    }
}

TEST(PokerEval, KeepsOutputLinesAlignedAndExitsWithOneAfterABadLine) {
    std::istringstream good("texas 2d 7c | 9h 9c Kd Ks 4h\nomaha As Ks Qs Js |\n");
    std::ostringstream goodOut;
    EXPECT_EQ(RunPokerEval(good, goodOut), 0);
    EXPECT_EQ(goodOut.str(), "TWOPAIR 13,9,7 7c 9h 9c Kd Ks\nNONE - -\n");

    // The bad first line must not end the run, and the last line has no newline but still gets an
    // answer.
    std::istringstream mixed("texas 2d 7c | 9h 9c\ntexas 2d 7c | 9h 9c Kd Ks 4h\nnonsense");
    std::ostringstream mixedOut;
    EXPECT_EQ(RunPokerEval(mixed, mixedOut), 1);
    EXPECT_EQ(mixedOut.str(),
              "error: the board takes 0, 3, 4 or 5 cards, got 2\n"
              "TWOPAIR 13,9,7 7c 9h 9c Kd Ks\n"
              "error: missing '|' between the hole cards and the board\n");
}

// The tool answers each line exactly as EvaluateHandLine does, whichever way it reads it.
TEST(PokerEval, RunGivesEachLineTheAnswerOfEvaluateHandLine) {
    const std::vector<std::string> lines{
        "texas 2d 7c | 9h 9c Kd Ks 4h",   "omaha Kd Kc 3s 4h | 7c 7d 7h 7s 2c", "texas Ah 2c | 3d 4s 5h Kd",
        "texas 10h 9c | 8d 7s 6h",        "\ttexas  Qh Jh|Th 9h 8h\r",          "omaha As Ks Qs Js |",
        "texas 2d 7c | 9h 9c 2d",         "texas 2d 7c | 9h",                    "texas 2d 7c 8c | 9h 9c Kd",
        "texas 2d 7c | 9h 9c Kd Ks 4h 5h", "omaha 2d 7c | 9h 9c Kd",             "texas | 9h 9c Kd",
        "Texas 2d 7c | 9h 9c Kd",         "texas 2d 7C | 9h 9c Kd",              "texas 2d 7c || 9h 9c Kd",
        "",                               "   ",
    };
    std::string input, expected;
    for (const std::string& line : lines) {
        input += line + '\n';
        auto result = EvaluateHandLine(line);
        // An error takes up one output line just as a result does, so output line n belongs to
        // input line n, even for the empty line.
        expected += (result ? *result : "error: " + result.error()) + '\n';
    }
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_EQ(RunPokerEval(in, out), 1);
    EXPECT_EQ(out.str(), expected);
}

// Input that arrives one line at a time, as from a caller that waits for each answer: every
// time more input is asked for, it notes what has been written by then.
class OneLineAtATime : public std::streambuf {
public:
    // Each line must be non-empty and carry its own newline, since underflow returns its first
    // character. The output stream is kept by reference and must outlive this buffer.
    OneLineAtATime(std::vector<std::string> lines, const std::ostringstream& out)
        : lines_(std::move(lines)), out_(out) {}
    std::vector<std::string> writtenWhenAsked;

protected:
    int_type underflow() override {
        if (gptr() != egptr()) return traits_type::to_char_type(*gptr());
        // Recorded before the end check, so the request that meets the end of input leaves an
        // entry too.
        writtenWhenAsked.push_back(out_.str());
        if (next_ == lines_.size()) return traits_type::eof();
        // The get area points into this string, so it has to stay unchanged until the reader has
        // used it up.
        current_ = lines_[next_++];
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        return traits_type::to_int_type(current_[0]);
    }
    std::streamsize showmanyc() override { return 0; }  // nothing more until asked for

private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    std::string current_;
    const std::ostringstream& out_;
};

TEST(PokerEval, AnswersEveryLineBeforeWaitingForTheNext) {
    std::ostringstream out;
    OneLineAtATime source({"texas 2d 7c | 9h 9c Kd Ks 4h\n", "nonsense\n", "omaha As Ks Qs Js |\n"}, out);
    std::istream in(&source);
    EXPECT_EQ(RunPokerEval(in, out), 1);
    const std::string first = "TWOPAIR 13,9,7 7c 9h 9c Kd Ks\n";
    const std::string second = first + "error: missing '|' between the hole cards and the board\n";
    // Three lines give four entries: nothing before the first line, then one more answer each
    // time, the last at end of input. An answer held back, or a line read ahead, would leave an
    // entry too short.
    EXPECT_EQ(source.writtenWhenAsked, (std::vector<std::string>{"", first, second, second + "NONE - -\n"}));
}

}  // namespace
}  // namespace cards
