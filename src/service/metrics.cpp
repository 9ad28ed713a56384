/*
 * Counts what the daemon does and prints the totals as Prometheus text. request(), round() and
 * reload() change only atomics, so they take no lock and can run beside text(). Durations are kept
 * as whole microseconds and turned back into seconds when printed. The counters are not tied to
 * one another, so a text made while round() is storing can mix the figures of two rounds.
 */
#include "service/metrics.h"

#include <cstdio>

namespace zentar::service {

namespace {

// Rounds to the nearest microsecond: 0.0015 s gives 1500. Zero and negative times give 0, since
// casting a negative double to an unsigned type is undefined.
std::uint64_t micros(double seconds) {
  return seconds <= 0 ? 0 : static_cast<std::uint64_t>(seconds * 1e6 + 0.5);
}

// Whatever passes 255 characters is cut, the closing newline included, so a sample line has to
// stay shorter than that.
void line(std::string& out, const char* fmt, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  out += buf;
}

}  // namespace

void Metrics::request(int status, double seconds) {
  // Status 404 stops at index 2; an unlisted one such as 302 runs on to index 8, the slot printed
  // as "other".
  std::size_t k = 0;
  while (k < kStatuses.size() && kStatuses[k] != status) ++k;
  byStatus_[k].fetch_add(1, std::memory_order_relaxed);
  // One bucket is counted, the first whose bound is not below the time: 0.003 s passes 0.0025 and
  // stops at 0.005, index 5. A time over 1.0 s lands in the extra slot, index 11.
  std::size_t b = 0;
  while (b < kBuckets.size() && seconds > kBuckets[b]) ++b;
  buckets_[b].fetch_add(1, std::memory_order_relaxed);
  latencyMicros_.fetch_add(micros(seconds), std::memory_order_relaxed);
}

void Metrics::round(std::size_t servers, std::size_t answering, std::size_t players,
                    double seconds) {
  servers_.store(servers, std::memory_order_relaxed);
  answering_.store(answering, std::memory_order_relaxed);
  players_.store(players, std::memory_order_relaxed);
  roundMicros_.store(micros(seconds), std::memory_order_relaxed);
  rounds_.fetch_add(1, std::memory_order_relaxed);
}

void Metrics::reload(bool good) { (good ? reloads_ : refused_).fetch_add(1); }

std::string Metrics::text() const {
  auto get = [](const std::atomic<std::uint64_t>& a) {
    return static_cast<unsigned long long>(a.load(std::memory_order_relaxed));
  };
  std::string out;
  out += "# HELP zentar_presence_rounds_total Rounds of queries finished.\n"
         "# TYPE zentar_presence_rounds_total counter\n";
  line(out, "zentar_presence_rounds_total %llu\n", get(rounds_));
  out += "# HELP zentar_presence_servers Game servers in launcher.json.\n"
         "# TYPE zentar_presence_servers gauge\n";
  line(out, "zentar_presence_servers %llu\n", get(servers_));
  out += "# HELP zentar_presence_servers_answering Servers that answered the last round.\n"
         "# TYPE zentar_presence_servers_answering gauge\n";
  line(out, "zentar_presence_servers_answering %llu\n", get(answering_));
  out += "# HELP zentar_presence_players Players listed in the last round.\n"
         "# TYPE zentar_presence_players gauge\n";
  line(out, "zentar_presence_players %llu\n", get(players_));
  out += "# HELP zentar_presence_round_seconds Duration of the last round.\n"
         "# TYPE zentar_presence_round_seconds gauge\n";
  line(out, "zentar_presence_round_seconds %.6f\n", get(roundMicros_) / 1e6);
  out += "# HELP zentar_presence_config_loads_total Reads of launcher.json by outcome.\n"
         "# TYPE zentar_presence_config_loads_total counter\n";
  line(out, "zentar_presence_config_loads_total{outcome=\"good\"} %llu\n", get(reloads_));
  line(out, "zentar_presence_config_loads_total{outcome=\"refused\"} %llu\n", get(refused_));
  out += "# HELP zentar_presence_requests_total HTTP requests answered, by status.\n"
         "# TYPE zentar_presence_requests_total counter\n";
  for (std::size_t k = 0; k < kStatuses.size(); ++k)
    line(out, "zentar_presence_requests_total{status=\"%d\"} %llu\n", kStatuses[k],
         get(byStatus_[k]));
  line(out, "zentar_presence_requests_total{status=\"other\"} %llu\n",
       get(byStatus_[kStatuses.size()]));
  out += "# HELP zentar_presence_request_seconds Time from a request's arrival to its answer.\n"
         "# TYPE zentar_presence_request_seconds histogram\n";
  // Prometheus wants each bucket to include the smaller ones, so the separate counts are summed
  // here: 2, 3, 1 print as 2, 5, 6.
  unsigned long long cumulative = 0;
  for (std::size_t b = 0; b < kBuckets.size(); ++b) {
    cumulative += get(buckets_[b]);
    line(out, "zentar_presence_request_seconds_bucket{le=\"%g\"} %llu\n", kBuckets[b], cumulative);
  }
  cumulative += get(buckets_[kBuckets.size()]);
  line(out, "zentar_presence_request_seconds_bucket{le=\"+Inf\"} %llu\n", cumulative);
  line(out, "zentar_presence_request_seconds_sum %.6f\n", get(latencyMicros_) / 1e6);
  // The count is the same sum as the +Inf bucket, so the two agree even when requests are added
  // meanwhile.
  line(out, "zentar_presence_request_seconds_count %llu\n", cumulative);
  return out;
}

}  // namespace zentar::service
