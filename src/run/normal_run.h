// The normal run: the call that just ended.
#pragma once

[[noreturn]] void RunNormal();
