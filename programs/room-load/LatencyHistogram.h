#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// Send-to-delivery times in 10-microsecond buckets up to 10 s (later ones go in the last
// bucket). Histograms of several workers and processes add up exactly.
class LatencyHistogram {
public:
    static constexpr double BUCKET_MS = 0.01;
    static constexpr std::size_t BUCKETS = 1'000'000;

    void Add(double milliseconds) {
        const auto index = static_cast<std::size_t>(std::max(0.0, milliseconds) / BUCKET_MS);
        ++counts_[std::min(index, BUCKETS - 1)];
        ++total_;
        max_ = std::max(max_, milliseconds);
    }
    void Add(std::size_t bucket, std::uint64_t count) {
        counts_[std::min(bucket, BUCKETS - 1)] += count;
        total_ += count;
        max_ = std::max(max_, static_cast<double>(bucket) * BUCKET_MS);
    }
    void Merge(const LatencyHistogram& other) {
        for (std::size_t i = 0; i < BUCKETS; ++i) counts_[i] += other.counts_[i];
        total_ += other.total_;
        max_ = std::max(max_, other.max_);
    }
    // The time below which `fraction` of the samples lie (upper edge of its bucket).
    double Percentile(double fraction) const {
        if (total_ == 0) return 0;
        const auto wanted = static_cast<std::uint64_t>(fraction * static_cast<double>(total_ - 1)) + 1;
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < BUCKETS; ++i) {
            seen += counts_[i];
            if (seen >= wanted) return static_cast<double>(i + 1) * BUCKET_MS;
        }
        return max_;
    }
    std::uint64_t Total() const { return total_; }
    double Max() const { return max_; }
    const std::vector<std::uint32_t>& Counts() const { return counts_; }

private:
    std::vector<std::uint32_t> counts_ = std::vector<std::uint32_t>(BUCKETS, 0);
    std::uint64_t total_ = 0;
    double max_ = 0;
};
