#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sim/TableHarness.h"

namespace scenario {

using sim::Choice;
using sim::Peer;

// The harness with test failures for the steps a scenario cannot go on without.
class TableScenario : public sim::TableHarness {
public:
    explicit TableScenario(std::uint64_t seed = 1, double frameStep = 0.05) : TableHarness(seed, frameStep) {
        EXPECT_TRUE(ContentError().empty()) << ContentError();
    }

    Peer& Add(const std::string& name, Choice choice = {}) {
        auto peer = AddPeer(name, choice);
        EXPECT_TRUE(peer.ok()) << (peer.ok() ? "" : peer.error());
        return **peer;
    }
    void Create(Peer& peer, const std::string& room) {
        auto status = CreateTable(peer, room);
        ASSERT_TRUE(status.ok()) << status.error();
    }
    void Join(Peer& peer, const std::string& room) {
        auto status = JoinTable(peer, room);
        ASSERT_TRUE(status.ok()) << status.error();
    }
    void Until(const std::function<bool()>& done, double timeoutSeconds, const std::string& what) {
        ASSERT_TRUE(RunUntil(done, timeoutSeconds)) << "timed out after " << timeoutSeconds << " s waiting until "
                                                     << what;
    }
    void ExpectAgreement(const std::string& when) {
        for (const auto& difference : Disagreements()) ADD_FAILURE() << when << ": " << difference;
    }
};

}  // namespace scenario
