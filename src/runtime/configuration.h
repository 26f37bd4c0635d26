// ZEMOT.CFG: the sysop's configuration, read into Settings.
#pragma once

#include <string>

// Reads the configuration file into `settings`, keeping defaults that no line
// sets; ends the run through ExitRun when the file cannot be opened.
void ReadConfiguration();

// Applies the lines of a configuration text (the reader's second half).
void ApplyConfigurationText(const std::string& contents);

// ReadConfiguration, then the "Used Config File: " entry.
void ReadConfigurationAndLog();

// The file that ReadConfiguration reads.
std::string ConfigurationPath();

// Ends the run through ExitRun when USERFILE is not configured.
void CheckUserFilePath();
