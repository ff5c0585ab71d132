// vorn_test_server: the test kit's maker's server (tracking paths, experiment worker, experiment
// definitions, runtime and filter documents of the demo game) as a process of its own, so that
// vorn_demo can be run against another server with --server-base. It writes a throw-away key
// table to FILE (the key table it shares with the demo), prints "listening <base URL>" on
// standard output and serves until it gets SIGINT or SIGTERM (Ctrl-C, kill). When standard input
// is not a terminal, its end stops the server as well (a pipe or a FIFO held by the caller); a
// terminal's input is never read, so the server can run in the background of an interactive
// shell. --worker-fault makes the experiment worker fail every request: "500" (status 500),
// "garbage" (status 200 with a body that is no envelope and does not decrypt) or "unsuccessful"
// (a well-formed reply with "s" false).
//
//   vorn_test_server --key-table FILE [--filter] [--worker-fault 500|garbage|unsuccessful]
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "DemoServerContent.h"
#include "KeyTableFixture.h"
#include "LoopbackServer.h"

namespace {

// Makes the worker path fail as `fault` names; false for an unknown name.
bool breakWorker(VornTest::LoopbackServer& server, const std::string& fault) {
    const std::string path = VornTest::DemoServerContent::WORKER_PATH;
    if (fault == "500") {
        server.onPost(path, [](const VornTest::ReceivedRequest&) {
            VornTest::ServerReply reply;
            reply.status = 500;
            reply.body = "worker down";
            reply.contentType = "text/plain";
            reply.encryptForEnvelope = false;
            return reply;
        });
    } else if (fault == "garbage") {
        server.onPost(path, [](const VornTest::ReceivedRequest&) {
            VornTest::ServerReply reply;
            reply.body = "this is no envelope";
            reply.encryptForEnvelope = false;
            return reply;
        });
    } else if (fault == "unsuccessful") {
        server.setWorkerFault(VornTest::WorkerFault::Unsuccessful);
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string keyTable;
    bool filter = false;
    std::optional<std::string> workerFault;
    bool usageError = false;
    for (int i = 1; i < argc && !usageError; ++i) {
        const std::string arg = argv[i];
        if (arg == "--key-table" && i + 1 < argc) {
            keyTable = argv[++i];
        } else if (arg == "--filter") {
            filter = true;
        } else if (arg == "--worker-fault" && i + 1 < argc) {
            workerFault = argv[++i];
        } else {
            usageError = true;
        }
    }
    if (usageError || keyTable.empty()) {
        std::cerr << "usage: vorn_test_server --key-table FILE [--filter] [--worker-fault "
                     "500|garbage|unsuccessful]\n";
        return 2;
    }
    // The stop signals are taken by sigwait below; blocked before any thread starts, so that every
    // thread of the server inherits the mask and none of them is killed by them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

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
    if (workerFault && !breakWorker(server, *workerFault)) {
        std::cerr << "vorn_test_server: unknown worker fault " << *workerFault << "\n";
        return 2;
    }
    std::cout << "listening " << server.baseUrl() << std::endl;

    if (!::isatty(STDIN_FILENO)) {
        // The end of a non-terminal input stops the server like a signal does. The thread is left
        // blocked in its read when a signal comes first; the process ends with it.
        std::thread([] {
            char buffer[256];
            while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
            }
            ::kill(::getpid(), SIGTERM);
        }).detach();
    }
    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
