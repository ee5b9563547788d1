// labserver: the laboratory's web service on loopback, for the tests and the demo.
//
//   labserver --data DIR [--port N] [--base PATH | --web] [--config FILE.json] [--cert PEM --key PEM] [--quiet]
//
// With --web it stands in for another web host (a social network's API, a
// site with help pages): any path is answered by the data folder's file
// named after its last segment, without the laboratory's address and table.
//
// Prints "labserver listening on <scheme>://127.0.0.1:<port>" once it accepts
// requests, then one line per request it answers (unless --quiet):
//   PUT CheckPrice PRODID=P1&NUMPAGES=20&PROV=Barcelona&KEY=*** -> 200, 96 bytes
// method, action, query (keys, passwords and tokens masked), status, bytes sent. Stops on SIGTERM, SIGINT or POST /_lab/shutdown.
#include "labserver.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <sstream>
#include <thread>

namespace {

int usage()
{
    std::cerr
        << "usage: labserver --data DIR [--port N] [--base PATH | --web] [--config FILE.json] [--cert PEM --key PEM] [--quiet]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    lab::Options options;
    options.logRequests = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--web") {
            options.webHost = true;
            continue;
        }
        if (arg == "--quiet") {
            options.logRequests = false;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (arg == "--data") {
            options.dataDir = value;
        } else if (arg == "--base") {
            options.basePath = value;
        } else if (arg == "--port") {
            options.port = std::atoi(value.c_str());
        } else if (arg == "--cert") {
            options.certFile = value;
        } else if (arg == "--key") {
            options.keyFile = value;
        } else if (arg == "--config") {
            std::ifstream in(value);
            if (!in) {
                std::cerr << "labserver: cannot read " << value << "\n";
                return 2;
            }
            std::ostringstream ss;
            ss << in.rdbuf();
            for (const auto &r : lab::rulesFromJson(ss.str()))
                options.rules.push_back(r);
        } else {
            return usage();
        }
    }
    if (options.dataDir.empty() || options.certFile.empty() != options.keyFile.empty() || options.basePath.empty() ||
        options.basePath.front() != '/' || options.basePath.back() == '/')
        return usage();

    // Signals go to one waiting thread, which stops the server cleanly.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    lab::LabServer server(options);
    const int port = server.bind();
    if (port <= 0) {
        std::cerr << "labserver: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    std::thread([&server, set] {
        int sig = 0;
        sigwait(&set, &sig);
        server.stop();
    }).detach();

    std::cout << "labserver listening on " << (server.secure() ? "https" : "http") << "://127.0.0.1:" << port
              << std::endl;
    server.run();
    return 0;
}
