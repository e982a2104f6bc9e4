#pragma once

#include "platform/RoomClientTypes.h"

namespace platform {

// Receives the reports of a RoomClient. Every method runs on the main loop, from inside
// RoomClient::DispatchReports (or, for a call the local peer runs itself, from inside the
// sending call). A listener may call any RoomClient operation from here, remove itself, or
// remove other listeners.
class RoomClientListener {
public:
    virtual ~RoomClientListener() = default;

    virtual void OnConnected() {}
    virtual void OnJoinedLobby() {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(const OperationFailure&) {}
    // The room is joined (after OnCreatedRoom for the room's creator); CurrentRoom() holds it.
    virtual void OnJoinedRoom() {}
    virtual void OnJoinRoomFailed(const OperationFailure&) {}
    // No open, visible room matched a random join (code NO_MATCH), or the request failed.
    virtual void OnJoinRandomFailed(const OperationFailure&) {}
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEntered(const RoomPlayer&) {}
    // The player as it was when it left, with its last properties, and why it left.
    virtual void OnPlayerLeft(const RoomPlayer& player, LeaveCause cause) {
        (void)player;
        (void)cause;
    }
    virtual void OnMasterClientSwitched(const RoomPlayer& newMaster) { (void)newMaster; }
    virtual void OnRoomPropertiesChanged(const RoomPropertiesChange&) {}
    virtual void OnPlayerPropertiesChanged(const RoomPlayer& player, const PlayerPropertiesChange& change) {
        (void)player;
        (void)change;
    }
    // The session is over; any room membership ended with it. Connect may be called from here.
    virtual void OnDisconnected(const Disconnection&) {}
    virtual void OnRemoteCall(const RemoteCall&) {}
};

}  // namespace platform
