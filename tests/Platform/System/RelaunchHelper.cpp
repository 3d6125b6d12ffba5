// Relaunches itself once, for the relaunch test. Usage: tekstush-relaunch-helper LOG_FILE
// The first run logs "first", starts the relauncher, takes a while to exit and logs "exiting" last;
// the relaunched run logs "second". Waiting for the exit shows as "exiting" before "second".

#include "Platform/Linux/LinuxSystemPermissions.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

int main(int argc, char* argv[]) {
    if (argc < 2) return 2;
    std::string log;
    {
        std::ifstream in(argv[1]);
        log.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream out(argv[1], std::ios::app);
    if (!log.empty()) {
        out << "second\n";
        return 0;
    }
    out << "first\n" << std::flush;
    tekstush::LinuxSystemPermissions permissions(nullptr);
    if (!permissions.startRelauncher()) {
        out << "failed\n";
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    out << "exiting\n";
    return 0;
}
