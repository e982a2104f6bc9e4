#pragma once

// The crash writers' side: the store named on the command line, and one line of standard output
// for each acknowledgement.

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "server/storage/RecordStore.h"

namespace storage_test {

inline void Say(const std::string& line) {
    // One write per line, below the pipe's atomic size: lines never interleave.
    const auto written = ::write(STDOUT_FILENO, line.data(), line.size());
    (void)written;
}

// The store of `program WHERE`, or null after saying why on standard error.
inline std::unique_ptr<server::storage::RecordStore> OpenWritersStore(int argc, char** argv, const char* program) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WHERE\n", program);
        return nullptr;
    }
    auto opened = server::storage::OpenRecordStore(argv[1]);
    if (!opened) {
        std::fprintf(stderr, "%s: %s\n", program, opened.error().c_str());
        return nullptr;
    }
    return std::move(*opened);
}

}  // namespace storage_test
