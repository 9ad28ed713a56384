// Files committed beside the tests, and the content the signature fixtures were made over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zentar::testing {

// The source tree's root, as the build gave it (ZENTAR_SOURCE_DIR); the environment variable
// ZENTAR_TEST_SOURCE overrides it, for a test binary run away from the machine that built it.
// The Windows binary reaches a Linux source tree through Wine's Z: drive. Any build folder works:
// nothing is found by climbing from the test binary.
std::string sourceDir();

// A file of the install fixtures (tests/install/fixtures/<name>; "sig/<name>" for the keys and
// signatures).
std::string installFixture(const std::string& name);

// The keys and signatures made ahead of time by tests/install/fixtures/sig/make_sigs.py (its
// key pairs' private halves were discarded).
std::string sigFixture(const std::string& name);

// The signed content (a stand-in launcher build), as payload() in make_sigs.py makes it.
std::string signedPayload();

// n bytes that barely compress, the same for the same seed: noise() in make_fixtures.py, so the
// fixtures' entries can be compared with it; any test that needs arbitrary binary data uses it too.
std::string noise(std::size_t n, std::uint64_t seed);

}  // namespace zentar::testing
