#pragma once

#include <memory>

#include "server/daemon/ServerDaemon.h"
#include "server/dealer/DealerHost.h"

namespace server::dealer {

// The house dealers of a poker-server: one thread runs every dealer's app on a real clock and
// speaks to the room service through in-process connections (NetworkServer::ConnectHouse).
std::unique_ptr<HouseDealerRunner> MakeDaemonDealers(DealerHostSettings settings = {});

}  // namespace server::dealer
