#pragma once

namespace corvane::testing {

// Test traffic must stay off the machine's own interfaces. Call first thing in
// main(): unless already there, re-executes the test inside a network
// namespace of its own (unshare -rn) with loopback up and a veth pair whose
// first end, "veth-test0", carries kTestAddress/24. Exits when that fails.
inline constexpr auto kTestAddress = "10.77.0.1";
void enterTestNetworkNamespace(int argc, char **argv);

} // namespace corvane::testing
