/*
 * Replaces the test process with unshare, which starts a shell in new user and network namespaces;
 * the shell sets up the links and then executes the same test again. An environment variable that
 * survives the exec marks this second pass, in which the function returns at once and main() goes
 * on.
 */
#include "network_namespace.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvane::testing {

void enterTestNetworkNamespace(int argc, char **argv)
{
    if (std::getenv("CORVANE_IN_TEST_NETNS"))
        return;
    // Must be set before the exec, which passes the environment on; without it the restarted test
    // would come here again and restart without end.
    setenv("CORVANE_IN_TEST_NETNS", "1", 1);
    const std::string setup = std::string("set -e; ip link set lo up; ip link add veth-test0 type veth peer name veth-test1; "
                                          "ip addr add ")
                              + kTestAddress
                              + "/24 dev veth-test0; ip link set veth-test0 up; ip link set veth-test1 up; exec \"$0\" \"$@\"";
    // With sh -c, the word after the script becomes $0, so argv[0] is the program the script
    // executes and the rest are its "$@". The -r maps the user to root inside the namespace, which
    // the ip commands need.
    std::vector<char *> arguments{const_cast<char *>("unshare"), const_cast<char *>("-rn"), const_cast<char *>("sh"),
                                  const_cast<char *>("-c"), const_cast<char *>(setup.c_str())};
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    execvp("unshare", arguments.data());
    // Reached only when execvp failed, as on success it does not return.
    std::perror("enterTestNetworkNamespace: unshare");
    std::exit(2);
}

} // namespace corvane::testing
