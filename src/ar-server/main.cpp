// velmora-ar-server: the organisation's AR server's stand-in on loopback.
//
//   velmora-ar-server --db FILE [--files DIR] [--port N] [--member-domain DOMAIN] [--latest V] [--minimum V]
//   velmora-ar-server --db FILE --add-user EMAIL        (the password is the first line of standard input)
//   velmora-ar-server --db FILE --count-users
//   velmora-ar-server --db FILE --end-sessions         (every session ends: the next request of each is refused)
//
// Serves until SIGINT or SIGTERM. With port 0 the system picks a free one; the line "velmora-ar-server: serving on
// <address>" on standard output names it (after the start's log lines, such as the files it swept). Versions are
// written 1.6.4-4. Uploaded files are kept in DIR (default: "ar-server-files" beside the database), their records
// in the database; at the start, the files there that an earlier run left without a record are removed.
#include "ar-server/ArServer.h"

#include "services/LoopbackHost.h"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <malloc.h>
#include <string>
#include <sys/stat.h>

namespace {

int usage() {
    std::fprintf(stderr, "usage: velmora-ar-server --db FILE [--files DIR] [--port N] [--member-domain DOMAIN] "
                         "[--latest V] [--minimum V]\n       velmora-ar-server --db FILE --add-user EMAIL < password\n"
                         "       velmora-ar-server --db FILE (--count-users | --end-sessions)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // Blocks of 4 MiB and more (scrypt's 16 MiB for each password check) get pages of their own, given back when
    // they are freed. glibc's own threshold rises to the largest block freed, after which each check's block
    // would stay in the heap of the thread that ran it: about 50 MiB held for good after a crowd of sign-ins.
    if (mallopt(M_MMAP_THRESHOLD, 4 << 20) != 1) {
        std::fprintf(stderr, "velmora-ar-server: the heap's threshold is not set\n");
    }
    Tulm::ArServer::Settings settings;
    settings.database.clear();
    long port = 47760;
    std::string addUser;
    bool countUsers = false;
    bool endSessions = false;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--count-users" || arg == "--end-sessions") {
            (arg == "--count-users" ? countUsers : endSessions) = true;
            continue;
        }
        if (k + 1 >= argc) {
            return usage();
        }
        const std::string value = argv[++k];
        if (arg == "--db") {
            settings.database = value;
        } else if (arg == "--files") {
            settings.files = value;
        } else if (arg == "--port") {
            char* end = nullptr;
            port = std::strtol(value.c_str(), &end, 10);
            if (!end || *end || port < 0 || port > 65535) {
                return usage();
            }
        } else if (arg == "--member-domain") {
            settings.memberDomain = value;
        } else if (arg == "--latest" || arg == "--minimum") {
            if (!Tulm::ArServer::Version::parse(value, arg == "--latest" ? settings.latest : settings.minimum)) {
                return usage();
            }
        } else if (arg == "--add-user") {
            addUser = value;
        } else {
            return usage();
        }
    }
    if (settings.database.empty()) {
        return usage();
    }
    if (settings.files.empty()) {
        const size_t slash = settings.database.rfind('/');
        settings.files = (slash == std::string::npos ? std::string(".") : settings.database.substr(0, slash)) +
                         "/ar-server-files";
    }
    // The database holds the password hashes and sessions: readable by its owner only, as are its journals and
    // the uploaded files.
    umask(077);
    Tulm::ArServer::Server ar(settings);
    if (!ar.open()) {
        std::fprintf(stderr, "velmora-ar-server: cannot open %s\n", settings.database.c_str());
        return 1;
    }
    if (countUsers) {
        std::printf("%lld\n", static_cast<long long>(ar.userCount()));
        return 0;
    }
    if (endSessions) {
        std::printf("velmora-ar-server: %lld sessions ended\n", static_cast<long long>(ar.endSessions()));
        return 0;
    }
    if (!addUser.empty()) {
        std::string password;
        std::getline(std::cin, password);
        if (!password.empty() && password.back() == '\r') {
            password.pop_back();
        }
        const bool added = ar.addUser(addUser, password);
        std::fill(password.begin(), password.end(), '\0');
        if (!added) {
            std::fprintf(stderr, "velmora-ar-server: no account added (an e-mail and a password are needed)\n");
            return 1;
        }
        std::printf("velmora-ar-server: account %s ready\n", addUser.c_str());
        return 0;
    }
    httplib::Server server;
    ar.attach(server);
    Tulm::Services::LogRequestLines(server, "velmora-ar-server");
    return Tulm::Services::ServeUntilSignalled(server, uint16_t(port), "velmora-ar-server", ar.hostLimits());
}
