#pragma once

namespace server {

// Blocks SIGTERM and SIGINT in the calling thread and in every thread it starts afterwards, so
// they wait for WaitForShutdownSignal instead of ending the process. Call first in main().
void BlockShutdownSignals();

// Waits for SIGTERM or SIGINT and returns its number.
int WaitForShutdownSignal();

const char* SignalName(int signal);

}  // namespace server
