// vorn_test_server: the test kit's maker's server (tracking paths, experiment worker, experiment
// definitions, runtime and filter documents of the demo game) as a process of its own, so that
// vorn_demo can be run against another server with --server-base. It writes a throw-away key
// table to FILE (the key table it shares with the demo), prints "listening <base URL>" on
// standard output and serves until standard input is closed.
//
//   vorn_test_server --key-table FILE [--filter]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "DemoServerContent.h"
#include "KeyTableFixture.h"
#include "LoopbackServer.h"

int main(int argc, char** argv) {
    std::string keyTable;
    bool filter = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--key-table" && i + 1 < argc) {
            keyTable = argv[++i];
        } else if (arg == "--filter") {
            filter = true;
        } else {
            keyTable.clear();
            break;
        }
    }
    if (keyTable.empty()) {
        std::cerr << "usage: vorn_test_server --key-table FILE [--filter]\n";
        return 2;
    }
    VornTest::KeyTableFixture keys;
    {
        std::ifstream in(keys.path(), std::ios::binary);
        std::ofstream out(keyTable, std::ios::binary);
        out << in.rdbuf();
        if (!out) {
            std::cerr << "vorn_test_server: cannot write " << keyTable << "\n";
            return 1;
        }
    }
    VornTest::LoopbackServer server;
    server.useKeyTable(keys.current());
    VornTest::DemoServerContent::publish(server, filter);
    std::cout << "listening " << server.baseUrl() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    server.stop();
    return 0;
}
