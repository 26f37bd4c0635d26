// ZEMOT.CFG: the sysop's configuration, read into Settings.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Reads the configuration file into `settings`, keeping defaults that no line
// sets; ends the run through ExitRun when the file cannot be opened.
void ReadConfiguration();

// Applies the lines of a configuration text (the reader's second half).
void ApplyConfigurationText(const std::string& contents);

// What one line of the configuration that is neither empty nor a comment
// did: each keyword it set, with the value its setting got.
struct ConfigLineEffect {
    size_t number = 0;  // 1 for the first line of the file
    std::string text;   // as read, cut to 255 characters
    std::vector<std::pair<std::string, std::string>> set;
};
// ApplyConfigurationText, telling what each line set.
std::vector<ConfigLineEffect> ApplyConfigurationLines(const std::string& bytes);

// ReadConfiguration, then the "Used Config File: " entry.
void ReadConfigurationAndLog();

// The file that ReadConfiguration reads.
std::string ConfigurationPath();

// Ends the run through ExitRun when USERFILE is not configured.
void CheckUserFilePath();
