#pragma once

#include "engine/Controller.h"

namespace table {

// What the table asks of the room session around it: leaving the table for lack of chips or
// because the room emptied, and hiding the loading screen once the table shows. The room
// session controller implements it; headless tables use RecordingSession.
class TableSession : public engine::KeptController<TableSession> {
public:
    // The leave-table confirmation.
    virtual void LeaveRoom() = 0;
    virtual void LeaveRoom_NoBalance() = 0;
    virtual void LeaveRoom_RoomEmpty() = 0;
    // The master found no free seat for this peer: the room filled up after it joined.
    virtual void LeaveRoom_TableFull() = 0;
    virtual void HideLoadingScreen() {}
};

// Remembers how the table asked to be left.
class RecordingSession final : public TableSession {
public:
    int left = 0;
    int leftNoBalance = 0;
    int leftRoomEmpty = 0;
    int leftTableFull = 0;
    void LeaveRoom() override { ++left; }
    void LeaveRoom_NoBalance() override { ++leftNoBalance; }
    void LeaveRoom_RoomEmpty() override { ++leftRoomEmpty; }
    void LeaveRoom_TableFull() override { ++leftTableFull; }
};

}  // namespace table
