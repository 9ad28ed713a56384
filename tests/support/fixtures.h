// Files committed beside the tests, and the content the signature fixtures were made over.
#pragma once

#include <string>

namespace zentar::testing {

// A file of the install fixtures (tests/install/fixtures/<name>; "sig/<name>" for the keys and
// signatures). The test binary lives in build/<preset>/tests, three folders below the source
// tree; under Wine the same tree is reached through the Z: drive.
std::string installFixture(const std::string& name);

// The keys and signatures made ahead of time by tests/install/fixtures/sig/make_sigs.py (its
// key pairs' private halves were discarded).
std::string sigFixture(const std::string& name);

// The signed content (a stand-in launcher build), as payload() in make_sigs.py makes it.
std::string signedPayload();

}  // namespace zentar::testing
