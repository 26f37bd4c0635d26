// The node's environment: RA, TASK and NODE.
#pragma once

#include <string>

// Sets SystemDir (RA with a closing backslash) and
// NodeNumber (TASK, else NODE). Returns false when RA is empty or not set.
bool ReadEnvironment();

// The text with its first "*N" (either case) replaced by NodeNumber.
std::string ExpandNodeMacro(const std::string& text);
