// The presence daemon's counters and their Prometheus text form (GET /metrics). Counters are
// atomics: the HTTP threads add to them while the round thread writes the round's figures.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace zentar::service {

class Metrics {
 public:
  // The statuses the daemon answers with; anything else counts as "other".
  static constexpr std::array<int, 8> kStatuses = {200, 400, 404, 405, 408, 413, 500, 503};
  // Upper bounds of the request latency histogram, seconds.
  static constexpr std::array<double, 11> kBuckets = {0.0001, 0.00025, 0.0005, 0.001, 0.0025,
                                                      0.005,  0.01,    0.025,  0.05,  0.1,
                                                      1.0};

  // One answered request: its status and the seconds from its first byte to its answer.
  void request(int status, double seconds);
  // One finished round: servers listed, servers that answered, players seen, its seconds.
  void round(std::size_t servers, std::size_t answering, std::size_t players, double seconds);
  // One launcher.json that was read (good) or refused (kept the last good list).
  void reload(bool good);

  std::string text() const;

 private:
  std::array<std::atomic<std::uint64_t>, kStatuses.size() + 1> byStatus_{};
  std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> buckets_{};
  std::atomic<std::uint64_t> latencyMicros_{0};
  std::atomic<std::uint64_t> rounds_{0};
  std::atomic<std::uint64_t> servers_{0};
  std::atomic<std::uint64_t> answering_{0};
  std::atomic<std::uint64_t> players_{0};
  std::atomic<std::uint64_t> roundMicros_{0};
  std::atomic<std::uint64_t> reloads_{0};
  std::atomic<std::uint64_t> refused_{0};
};

}  // namespace zentar::service
