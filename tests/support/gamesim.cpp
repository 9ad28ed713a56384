/*
 * Drives simulated game servers by sending JSON requests to a control address. Each public call
 * builds one request and hands it to control(), which finds the address, sends the datagram and
 * checks the answer. Requests name a server by its port, so the address simStart() returned is cut
 * back to its port for later calls.
 */
#include "support/gamesim.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/json.h"
#include "platform/udp.h"

namespace zentar::testing {

namespace {

// The address is settled once per process: a failed start is remembered and reported again on each
// call, not tried again.
const std::string& controlAddress() {
  static const Result<std::string> addr = []() -> Result<std::string> {
    if (const char* env = std::getenv("ZENTAR_TEST_GAMESIM"); env && *env) return std::string(env);
    return detail::startLocalSim();
  }();
  static const std::string none;
  if (!addr) {
    ADD_FAILURE() << addr.error().text();
    return none;
  }
  return *addr;
}

// One control request; the answer object, or a test failure and null.
Json control(Json req) {
  const std::string& ctl = controlAddress();
  if (ctl.empty()) return nullptr;
  // Loopback does not lose datagrams in practice; the retry only guards against a busy host.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP
    // header. Only a failed exchange is repeated; a malformed answer or one with an error ends the
    // loop at once.
    auto reply = udpExchange(ctl, req.dump(), std::chrono::seconds(5), 65507);
    if (!reply) continue;
    auto doc = parseJson(*reply);
    if (!doc || !doc->is_object()) {
      ADD_FAILURE() << "simulator control: bad answer " << *reply;
      return nullptr;
    }
    if (doc->contains("error")) {
      ADD_FAILURE() << "simulator control: " << (*doc)["error"].dump() << " for " << req.dump();
      return nullptr;
    }
    return *doc;
  }
  ADD_FAILURE() << "simulator control at " << ctl << " does not answer";
  return nullptr;
}

int portOf(const std::string& address) {
  auto hp = splitHostPort(address);
  return hp ? hp->port : 0;
}

}  // namespace

std::string simStart(const SimServer& server) {
  Json answer = control({{"op", "start"}, {"server", tools::simServerJson(server)}});
  // Null means control() has already failed the test.
  if (!answer.is_object() || !answer["port"].is_number_integer()) return {};
  return "127.0.0.1:" + std::to_string(answer["port"].get<int>());
}

void simSet(const std::string& address, const SimServer& server) {
  control({{"op", "set"}, {"port", portOf(address)}, {"server", tools::simServerJson(server)}});
}

void simStop(const std::string& address) { control({{"op", "stop"}, {"port", portOf(address)}}); }

std::vector<std::string> simRequests(const std::string& address) {
  Json answer = control({{"op", "requests"}, {"port", portOf(address)}});
  std::vector<std::string> out;
  if (const Json* list = jsonArray(&answer, "requests")) {
    // A non-string entry still adds an element, so positions keep matching the simulator's list.
    for (const Json& r : *list)
      out.push_back(tools::simUnhex(r.is_string() ? r.get<std::string>() : ""));
  }
  return out;
}

}  // namespace zentar::testing
