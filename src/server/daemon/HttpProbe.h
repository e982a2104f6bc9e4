#pragma once

#include <cstdint>
#include <string>

#include "engine/Result.h"

namespace server {

struct HttpProbeResponse {
    int status = 0;
    // The header lines as they came, after the status line ("Name: value\r\n" each).
    std::string headers;
    std::string body;
};

// One blocking HTTP/1.1 request over a fresh connection (Connection: close), for health
// checks, metric scrapes and tests. Not a general HTTP client: no redirects, no chunked bodies.
engine::Result<HttpProbeResponse> HttpProbe(const std::string& host, std::uint16_t port, const std::string& method,
                                            const std::string& path, const std::string& body = {},
                                            double timeoutSeconds = 5.0);

// The value of one sample line ("name value") of a Prometheus text page, or an error.
engine::Result<double> PrometheusValue(const std::string& page, const std::string& name);

}  // namespace server
