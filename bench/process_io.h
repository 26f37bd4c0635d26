// What the benchmarks take of a process: the kernel's count of its reads and
// writes (rchar, the bytes that read calls returned; syscr and syscw, the
// calls), and the median of the times measured.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct IoCount {
    uint64_t rchar = 0, syscr = 0, syscw = 0;
};

// `path` is /proc/self/io or /proc/<pid>/io (of a zombie, for a whole run).
inline IoCount ReadIo(const std::string& path) {
    IoCount io;
    std::ifstream in(path);
    std::string key;
    uint64_t value = 0;
    while (in >> key >> value) {
        if (key == "rchar:") io.rchar = value;
        if (key == "syscr:") io.syscr = value;
        if (key == "syscw:") io.syscw = value;
    }
    return io;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
