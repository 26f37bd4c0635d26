// The current directory of the test process moved for one scope (the JAM
// kind makes its scratch file there), and the files a directory holds.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

class CurrentDirectoryScope {
public:
    explicit CurrentDirectoryScope(const std::string& directory) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(directory);
    }
    ~CurrentDirectoryScope() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }
    CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
    CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

private:
    std::filesystem::path saved_;
};

// Names of the entries of a directory (files and directories).
inline std::set<std::string> EntriesOf(const std::string& directory) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
        names.insert(entry.path().filename().string());
    return names;
}
