#pragma once

#include <string>
#include <vector>

namespace platform {

// How a connection of a transport ended.
enum class TransportCloseKind {
    CONNECT_FAILED,    // the connection never opened
    LOST,              // it broke (reset, read error, the far end vanished)
    CLOSED_BY_SERVER,  // the service closed it in an orderly way
};

enum class TransportEventKind { OPENED, FRAME, CLOSED };

struct TransportEvent {
    TransportEventKind kind = TransportEventKind::FRAME;
    std::string bytes;  // FRAME: the frame; CLOSED: what a log line can say about the end
    TransportCloseKind closeKind = TransportCloseKind::LOST;
};

// Keeps a connection alive while the main loop is not dispatching (the app is in the
// background): the transport sends `pingFrame` every `intervalSeconds` of main-loop silence,
// for at most `backgroundSeconds` after the last Poll, and never before the connection has
// carried a frame of the client's own (the service wants the Hello first). With 0 seconds nothing is sent and the
// service drops the peer once its timeout passes.
struct BackgroundKeepAlive {
    double intervalSeconds = 2.0;
    double backgroundSeconds = 60.0;
    std::string pingFrame;
};

// Carries frames between a RoomClient and the room service. A transport opens one connection
// at a time; Open after Close starts a fresh one, and nothing of the old one is reported again.
// Every call comes from the client's main loop; events wait in the transport until Poll, so
// the client sees them on the main loop whatever thread produced them.
class RoomClientTransport {
public:
    virtual ~RoomClientTransport() = default;

    virtual void Open() = 0;
    // Queues a frame. Frames sent before the connection opens go out once it does; frames sent
    // before Close go out before the connection closes.
    virtual void Send(std::string frame) = 0;
    virtual void Close() = 0;
    // Moves the events that arrived since the last Poll, in arrival order, into `out`.
    virtual void Poll(std::vector<TransportEvent>& out) = 0;
    // Whether a Poll now may find an event; a transport that cannot tell says yes.
    virtual bool MayHaveEvents() const { return true; }
    virtual void SetBackgroundKeepAlive(BackgroundKeepAlive keepAlive) = 0;
};

}  // namespace platform
