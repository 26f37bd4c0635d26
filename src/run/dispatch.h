// Start-up and the choice of mode.
#pragma once

// The whole run; never returns.
[[noreturn]] void Main(int argc, char** argv);
