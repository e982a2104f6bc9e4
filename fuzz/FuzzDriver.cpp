// Replays a fuzz target's corpus and a burst of generated inputs when the target is built
// without libFuzzer, so that every test build runs the readers over hostile bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

// The seeds go to the target unchanged first, then edited copies of them, all in one process.
// Every random choice comes from one generator state with a fixed start, so a rerun of the same
// build over the same seeds in the same order repeats its inputs. The target's return value is
// ignored, so a failure shows only when the target ends the process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// A xorshift step; the state must not start at zero, because zero would stay zero.
std::uint64_t Next(std::uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<std::uint8_t>> seeds;
    if (argc > 1 && std::filesystem::is_directory(argv[1])) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
            std::ifstream in(entry.path(), std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    for (const auto& seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());

    // Mutations of the seeds: flipped bytes, truncations and splices.
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    constexpr int kRounds = 20000;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::uint8_t> input;
        if (!seeds.empty()) input = seeds[Next(state) % seeds.size()];
        const int edits = 1 + static_cast<int>(Next(state) % 8);
        for (int e = 0; e < edits; ++e) {
            const auto kind = Next(state) % 4;
            // An empty input always takes this branch, since the later ones would take a remainder
            // by a size of zero.
            if (kind == 0 || input.empty()) {
                input.insert(input.begin() + static_cast<long>(input.empty() ? 0 : Next(state) % input.size()),
                             static_cast<std::uint8_t>(Next(state)));
            } else if (kind == 1) {
                input[Next(state) % input.size()] = static_cast<std::uint8_t>(Next(state));
            } else if (kind == 2) {
                // The new length is always shorter: 5 bytes become 0 to 4, and after 0 the next
                // edit inserts.
                input.resize(Next(state) % input.size());
            } else if (!seeds.empty()) {
                const auto& other = seeds[Next(state) % seeds.size()];
                if (!other.empty()) {
                    // Starting below the size means at least the other seed's last byte is
                    // appended.
                    const auto from = Next(state) % other.size();
                    input.insert(input.end(), other.begin() + static_cast<long>(from), other.end());
                }
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::cout << "replayed " << seeds.size() << " seeds and " << kRounds << " mutations\n";
    return 0;
}
