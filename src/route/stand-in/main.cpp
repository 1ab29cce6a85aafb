// velmora-route-stand-in: the routing web service's stand-in on loopback.
//
//   velmora-route-stand-in [--port N] (--site FILE | --project FILE)
//
// Serves until SIGINT or SIGTERM. With port 0 (the default) the system picks a free one; the first line on
// standard output names the address.
#include "route/stand-in/RouteStandIn.h"

#include "services/LoopbackHost.h"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Exit status 2 marks a bad command line; an unreadable file or a bad site gives 1.
int usage() {
    std::fprintf(stderr, "usage: velmora-route-stand-in [--port N] (--site FILE | --project FILE)\n");
    return 2;
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // Copied in binary mode, so the bytes arrive unchanged.
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return bool(in) || in.eof();
}

} // namespace

int main(int argc, char** argv) {
    long port = 0;
    std::string site, project;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        // Every option takes a value, so a last argument standing alone is an error, whatever it
        // is.
        if (k + 1 >= argc) {
            return usage();
        }
        const std::string value = argv[++k];
        if (arg == "--port") {
            char* end = nullptr;
            port = std::strtol(value.c_str(), &end, 10);
            // The whole value must be a number: "80x" leaves `end` at the "x" and is refused. The
            // range check keeps the later cast to uint16_t lossless.
            if (!end || *end || port < 0 || port > 65535) {
                return usage();
            }
        } else if (arg == "--site") {
            site = value;
        } else if (arg == "--project") {
            project = value;
        } else {
            return usage();
        }
    }
    // The two are equal in emptiness when both or neither were given; exactly one is required.
    if (site.empty() == project.empty()) {
        return usage();
    }

    std::string text;
    const std::string& path = site.empty() ? project : site;
    if (!readFile(path, text)) {
        std::fprintf(stderr, "velmora-route-stand-in: cannot read %s\n", path.c_str());
        return 1;
    }
    Tulm::Route::RouteStandIn standIn;
    // The site is loaded before the server exists, so a bad file ends the program without a port
    // ever being opened.
    if (!(site.empty() ? standIn.loadProject(text) : standIn.loadSite(text))) {
        std::fprintf(stderr, "velmora-route-stand-in: %s holds no route site\n", path.c_str());
        return 1;
    }

    httplib::Server server;
    standIn.attach(server);
    return Tulm::Services::ServeUntilSignalled(server, uint16_t(port), "velmora-route-stand-in");
}
