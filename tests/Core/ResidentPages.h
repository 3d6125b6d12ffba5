#pragma once
// How much of a mapped file a test's own process holds in memory.

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

namespace tekstush::testing {

// Kilobytes of the process's memory mapped from `file` and resident now.
inline long residentKilobytes(const std::filesystem::path& file) {
    std::ifstream maps("/proc/self/smaps");
    long total = 0;
    bool inFile = false;
    for (std::string line; std::getline(maps, line);) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' '))
            inFile = line.ends_with(" " + file.string());
        else if (inFile && line.starts_with("Rss:"))
            total += std::stol(line.substr(4));
    }
    return total;
}

}  // namespace tekstush::testing
