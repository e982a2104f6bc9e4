#include "wire/Messages.h"

namespace wire {

// Operation numbers start at 1, so a zeroed byte cast to Operation matches no case and comes out
// as "UNKNOWN".
std::string_view OperationName(Operation operation) {
    switch (operation) {
        case Operation::JOIN_LOBBY: return "JOIN_LOBBY";
        case Operation::CREATE_ROOM: return "CREATE_ROOM";
        case Operation::JOIN_ROOM: return "JOIN_ROOM";
        case Operation::JOIN_RANDOM_ROOM: return "JOIN_RANDOM_ROOM";
        case Operation::LEAVE_ROOM: return "LEAVE_ROOM";
        case Operation::SET_ROOM_PROPERTIES: return "SET_ROOM_PROPERTIES";
        case Operation::SET_PLAYER_PROPERTIES: return "SET_PLAYER_PROPERTIES";
        case Operation::SET_ROOM_FLAGS: return "SET_ROOM_FLAGS";
        case Operation::SET_MASTER: return "SET_MASTER";
        case Operation::CALL: return "CALL";
    }
    // Stands after the switch because an enum class can hold a number outside its enumerators, for
    // instance one cast from a raw byte.
    return "UNKNOWN";
}

std::string_view ReturnCodeName(ReturnCode code) {
    switch (code) {
        case ReturnCode::OK: return "OK";
        case ReturnCode::INVALID_REQUEST: return "INVALID_REQUEST";
        case ReturnCode::NOT_ALLOWED: return "NOT_ALLOWED";
        case ReturnCode::NAME_TAKEN: return "NAME_TAKEN";
        case ReturnCode::ROOM_NOT_FOUND: return "ROOM_NOT_FOUND";
        case ReturnCode::ROOM_FULL: return "ROOM_FULL";
        case ReturnCode::ROOM_CLOSED: return "ROOM_CLOSED";
        case ReturnCode::NO_MATCH: return "NO_MATCH";
        case ReturnCode::NOT_IN_ROOM: return "NOT_IN_ROOM";
        case ReturnCode::ALREADY_IN_ROOM: return "ALREADY_IN_ROOM";
        case ReturnCode::TOO_LARGE: return "TOO_LARGE";
    }
    return "UNKNOWN";
}

std::string_view CloseCauseName(CloseCause cause) {
    switch (cause) {
        case CloseCause::PROTOCOL_ERROR: return "PROTOCOL_ERROR";
        case CloseCause::UNSUPPORTED_PROTOCOL: return "UNSUPPORTED_PROTOCOL";
        case CloseCause::TIMED_OUT: return "TIMED_OUT";
        case CloseCause::SERVER_SHUTDOWN: return "SERVER_SHUTDOWN";
        case CloseCause::SEND_QUEUE_FULL: return "SEND_QUEUE_FULL";
        case CloseCause::UNAUTHORIZED: return "UNAUTHORIZED";
    }
    return "UNKNOWN";
}

// TIMED_OUT is also a CloseCause and both give the same text, so a log line has to say which of
// the two it prints.
std::string_view LeaveCauseName(LeaveCause cause) {
    switch (cause) {
        case LeaveCause::LEFT: return "LEFT";
        case LeaveCause::DISCONNECTED: return "DISCONNECTED";
        case LeaveCause::TIMED_OUT: return "TIMED_OUT";
        case LeaveCause::REFUSED: return "REFUSED";
    }
    return "UNKNOWN";
}

std::string_view CallTargetName(CallTarget target) {
    switch (target) {
        case CallTarget::ALL: return "ALL";
        case CallTarget::ALL_VIA_SERVER: return "ALL_VIA_SERVER";
        case CallTarget::MASTER: return "MASTER";
        case CallTarget::PLAYER: return "PLAYER";
    }
    // The targets run from 0 to 3; a cast 4 ends here.
    return "UNKNOWN";
}

}  // namespace wire
