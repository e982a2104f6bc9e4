/*
 * Drives several room clients against one service and records what each reports. A TestPeer pairs
 * a client with its own recorder, while a RawPeer exchanges wire messages directly; both get their
 * transports from the same harness. StartHarness has to run first, because creating peers and
 * pumping both dereference the harness. Reports are collected only when DispatchAll runs, so tests
 * wait through PumpUntil or PumpFor, which alternate dispatching with harness steps.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RoomHarness.h"
#include "platform/RoomClient.h"
#include "wire/Codec.h"

namespace roomtest {

// Writes every report of one client as a short line ("entered 2 bob", "master 3",
// "call RPC_X from 2") so tests compare whole sequences.
class Recorder : public platform::RoomClientListener {
public:
    void OnConnected() override { Add("connected"); }
    void OnJoinedLobby() override { Add("lobby"); }
    void OnCreatedRoom() override { Add("created"); }
    void OnCreateRoomFailed(const platform::OperationFailure& f) override { Fail("create-failed", f); }
    void OnJoinedRoom() override { Add("joined"); }
    void OnJoinRoomFailed(const platform::OperationFailure& f) override { Fail("join-failed", f); }
    void OnJoinRandomFailed(const platform::OperationFailure& f) override { Fail("random-failed", f); }
    void OnLeftRoom() override { Add("left-room"); }
    void OnPlayerEntered(const platform::RoomPlayer& p) override {
        Add("entered " + std::to_string(p.actorNumber) + " " + p.nickname);
    }
    void OnPlayerLeft(const platform::RoomPlayer& p, platform::LeaveCause cause) override {
        Add("left " + std::to_string(p.actorNumber) + " " + std::string(wire::LeaveCauseName(cause)));
        // The line holds only the actor number and cause, so the whole player is kept for tests
        // that need the rest.
        departed.push_back(p);
    }
    void OnMasterClientSwitched(const platform::RoomPlayer& p) override {
        Add("master " + std::to_string(p.actorNumber));
    }
    // Keys come first in the order the change lists them, then the flags: a changed "map" key plus
    // openChanged gives "room map [open]".
    void OnRoomPropertiesChanged(const platform::RoomPropertiesChange& c) override {
        std::string line = "room";
        for (const auto& key : c.changedKeys) line += " " + key;
        if (c.openChanged) line += " [open]";
        if (c.visibleChanged) line += " [visible]";
        Add(line);
    }
    void OnPlayerPropertiesChanged(const platform::RoomPlayer& p, const platform::PlayerPropertiesChange& c) override {
        std::string line = "player " + std::to_string(p.actorNumber);
        for (const auto& key : c.changedKeys) line += " " + key;
        Add(line);
    }
    void OnDisconnected(const platform::Disconnection& d) override {
        Add("disconnected " + std::string(platform::DisconnectCauseName(d.cause)));
        disconnections.push_back(d);
    }
    void OnRemoteCall(const platform::RemoteCall& call) override {
        Add("call " + call.name + " from " + std::to_string(call.senderActorNumber));
        calls.push_back(call);
    }

    // Matches whole lines only: "entered 2" does not find "entered 2 bob".
    bool Has(const std::string& line) const { return std::find(events.begin(), events.end(), line) != events.end(); }
    int Count(const std::string& line) const { return static_cast<int>(std::count(events.begin(), events.end(), line)); }
    // The calls received with a given name, in arrival order.
    std::vector<platform::RemoteCall> CallsNamed(const std::string& name) const {
        std::vector<platform::RemoteCall> named;
        for (const auto& call : calls) {
            if (call.name == name) named.push_back(call);
        }
        return named;
    }
    // Empties the lines and the detailed lists together, so they keep describing the same stretch
    // of the test.
    void Clear() {
        events.clear();
        calls.clear();
        failures.clear();
        departed.clear();
        disconnections.clear();
    }

    std::vector<std::string> events;
    std::vector<platform::RemoteCall> calls;
    std::vector<platform::OperationFailure> failures;
    std::vector<platform::RoomPlayer> departed;
    std::vector<platform::Disconnection> disconnections;

private:
    void Add(std::string line) { events.push_back(std::move(line)); }
    // Records a line such as "join-failed" followed by the return code's name, and keeps the full
    // failure beside it.
    void Fail(const std::string& what, const platform::OperationFailure& f) {
        Add(what + " " + std::string(wire::ReturnCodeName(f.code)));
        failures.push_back(f);
    }
};

struct TestPeer {
    std::string name;
    // Declared before the client, so it is destroyed after it: the client holds this recorder's
    // address as a listener.
    Recorder recorder;
    std::unique_ptr<platform::RoomClient> client;
    // A paused peer's main loop has stopped: it is not dispatched.
    bool paused = false;

    platform::RoomClient& operator*() { return *client; }
    // On a TestPeer reference, `peer->` reaches the client and `peer.` the peer's own members;
    // through a TestPeer pointer the client has to be named.
    platform::RoomClient* operator->() { return client.get(); }
    int Actor() const { return client->LocalPlayer().actorNumber; }
};

// A peer that speaks the protocol by hand, to send what a RoomClient never would.
struct RawPeer {
    std::unique_ptr<platform::RoomClientTransport> transport;
    std::vector<wire::ServerMessage> received;
    bool closed = false;

    void Send(const wire::ClientMessage& message) { transport->Send(wire::EncodeFrame(message)); }
    // Skips the encoding, so a test can send bytes that form no valid frame.
    void SendBytes(std::string bytes) { transport->Send(std::move(bytes)); }
    // Takes in all waiting events. Once seen, a close stays recorded in `closed`. A frame that
    // fails to decode fails the test without ending it, and the frames after it are still read.
    void Poll() {
        std::vector<platform::TransportEvent> events;
        transport->Poll(events);
        for (auto& event : events) {
            if (event.kind == platform::TransportEventKind::CLOSED) closed = true;
            if (event.kind != platform::TransportEventKind::FRAME) continue;
            auto messages = wire::DecodeServerFrame(event.bytes);
            if (!messages.ok()) {
                ADD_FAILURE() << "the service sent a bad frame: " << messages.error();
                continue;
            }
            for (auto& m : *messages) received.push_back(std::move(m));
        }
    }
    // Searches from the newest message back and gives null if none has type T. The pointer leads
    // into `received`, so a later Poll that appends can leave it dangling.
    template <typename T>
    const T* Last() const {
        for (auto it = received.rbegin(); it != received.rend(); ++it) {
            if (const auto* m = std::get_if<T>(&*it)) return m;
        }
        return nullptr;
    }
};

// Not derived from a gtest class, so a fixture can combine it with whichever gtest base it needs.
class RoomTestBase {
protected:
    static server::RoomServiceSettings ServiceSettings() {
        server::RoomServiceSettings settings;
        settings.peerTimeoutSeconds = 1.0;
        return settings;
    }

    // Call it once, before any peer exists: a second call destroys the harness whose address
    // earlier clients' clocks still hold.
    void StartHarness(TransportKind kind) { harness_ = RoomHarness::Create(kind, ServiceSettings()); }

    platform::RoomClientSettings ClientSettings() {
        platform::RoomClientSettings settings;
        // Captures the harness pointer itself, so the client shares the clock PumpUntil measures
        // by and must not outlive the harness.
        settings.now = [h = harness_.get()] { return h->Now(); };
        // A fifth of the one-second timeouts set here and in ServiceSettings.
        settings.pingIntervalSeconds = 0.2;
        settings.serverTimeoutSeconds = 1.0;
        return settings;
    }

    // A new client, not yet connected.
    TestPeer& NewPeer(const std::string& name) {
        auto peer = std::make_unique<TestPeer>();
        peer->name = name;
        peer->client = std::make_unique<platform::RoomClient>(harness_->NewTransport(), ClientSettings());
        peer->client->AddListener(&peer->recorder);
        // Peers live on the heap, so returned references and the registered recorder's address
        // survive growth of the vector.
        peers_.push_back(std::move(peer));
        return *peers_.back();
    }

    // A new client, connected with the game version and in the lobby.
    TestPeer& Connected(const std::string& name, const std::string& gameVersion = "1.0.1") {
        auto& peer = NewPeer(name);
        EXPECT_TRUE(peer->Connect({gameVersion, name}).ok());
        EXPECT_TRUE(PumpUntil([&] { return peer->IsConnected(); })) << name << " did not connect";
        EXPECT_TRUE(peer->JoinLobby().ok());
        EXPECT_TRUE(PumpUntil([&] { return peer->InLobby(); })) << name << " did not join the lobby";
        // Drops the connection and lobby lines, so the test's record starts after the setup.
        peer.recorder.Clear();
        return peer;
    }

    RawPeer& NewRaw() {
        auto raw = std::make_unique<RawPeer>();
        raw->transport = harness_->NewTransport();
        raw->transport->Open();
        raws_.push_back(std::move(raw));
        return *raws_.back();
    }

    // Creates `name` for `master` and lets every other peer join it by name, in order.
    void MakeRoom(const std::string& name, platform::RoomOptions options, std::vector<TestPeer*> peers) {
        // `peers` must not be empty; its first entry creates the room. A failed ASSERT leaves only
        // this helper, and the calling test runs on.
        ASSERT_TRUE(peers.front()->client->CreateRoom(name, options).ok());
        ASSERT_TRUE(PumpUntil([&] { return peers.front()->client->InRoom(); })) << "room not created";
        for (std::size_t i = 1; i < peers.size(); ++i) {
            ASSERT_TRUE(peers[i]->client->JoinRoom(name).ok());
            // Waiting here before the next join keeps arrivals in list order.
            ASSERT_TRUE(PumpUntil([&] { return peers[i]->client->InRoom(); })) << peers[i]->name << " did not join";
        }
        // Everyone has seen everyone enter.
        ASSERT_TRUE(PumpUntil([&] {
            return std::all_of(peers.begin(), peers.end(), [&](TestPeer* p) {
                return p->client->CurrentRoom() && p->client->CurrentRoom()->players.size() == peers.size();
            });
        }));
        for (auto* peer : peers) peer->recorder.Clear();
    }

    void DispatchAll() {
        // Paused peers are skipped, but raw peers are polled regardless.
        for (auto& peer : peers_) {
            if (!peer->paused) peer->client->DispatchReports();
        }
        for (auto& raw : raws_) raw->Poll();
    }

    // Tests the condition after a dispatch and before the time limit, so one already met returns
    // without a step. On timeout it only returns false; the caller has to assert on it.
    bool PumpUntil(const std::function<bool()>& done) {
        const double start = harness_->Now();
        while (true) {
            DispatchAll();
            if (done()) return true;
            if (harness_->Now() - start > harness_->WaitLimitSeconds()) return false;
            harness_->Step();
        }
    }

    // Lets `seconds` of harness time pass while every unpaused peer keeps dispatching.
    void PumpFor(double seconds) {
        const double start = harness_->Now();
        while (harness_->Now() - start < seconds) {
            DispatchAll();
            harness_->Step();
        }
        // Picks up what the last step delivered, and makes a zero-second call still dispatch once.
        DispatchAll();
    }

    // Declared first, so it is destroyed last, after the clients and transports made from it.
    std::unique_ptr<RoomHarness> harness_;
    std::vector<std::unique_ptr<TestPeer>> peers_;
    std::vector<std::unique_ptr<RawPeer>> raws_;
};

}  // namespace roomtest
