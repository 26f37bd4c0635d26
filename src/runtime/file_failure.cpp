#include "runtime/file_failure.h"

#include "console/console.h"
#include "runtime/run_end.h"

void FailOnFile(uint16_t error, const std::string& operation, const std::string& path) {
    console::SetColor(console::kLightRed);
    console::WriteLine("!  I/O error " + std::to_string(error) + " " + operation + " " + path);
    HaltRun(error);
}
