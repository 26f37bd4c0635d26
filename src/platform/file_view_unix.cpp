// A file read in place on a POSIX host: a shared read-only mapping, and the
// fault of a page that the file no longer holds turned into a read error.
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstdint>

#include "platform/file_view.h"

namespace platform {

namespace {

// The view that ReadFromView is reading, and where a fault in it goes back.
sigjmp_buf faultReturn;
const FileView* reading = nullptr;

void OnBusError(int signalNumber, siginfo_t* info, void*) {
    const auto* address = static_cast<const unsigned char*>(info->si_addr);
    const FileView* view = reading;
    if (view && address >= view->bytes && address < view->bytes + view->length) siglongjmp(faultReturn, 1);
    // Not a fault of the view: the signal does what it would have done.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

}  // namespace

Status OpenFileView(File& file, uint64_t length, FileView& view) {
    view = FileView{};
    if (!file.IsOpen()) return Failed(kDosInvalidHandle, "reading", file.name);
    if (length == 0) return Succeeded();
    // More than the address space holds is read another way.
    if (length > SIZE_MAX) return Failed(kDosDiskReadError, "reading", file.name);
    void* bytes = mmap(nullptr, length, PROT_READ, MAP_SHARED, file.handle, 0);
    if (bytes == MAP_FAILED) return Failed(kDosDiskReadError, "reading", file.name);
    madvise(bytes, length, MADV_SEQUENTIAL);
    view.bytes = static_cast<const unsigned char*>(bytes);
    view.length = length;
    return Succeeded();
}

void CloseFileView(FileView& view) {
    if (view.bytes) munmap(const_cast<unsigned char*>(view.bytes), view.length);
    view = FileView{};
}

Status ReadFromView(const FileView& view, const std::function<void()>& read) {
    struct sigaction onFault = {}, before = {};
    onFault.sa_sigaction = OnBusError;
    onFault.sa_flags = SA_SIGINFO;
    sigemptyset(&onFault.sa_mask);
    if (sigaction(SIGBUS, &onFault, &before) != 0) return Failed(kDosDiskReadError, "reading", std::string());
    uint16_t result = kDosOk;
    if (sigsetjmp(faultReturn, 1) == 0) {
        reading = &view;
        read();
    } else {
        result = kDosDiskReadError;
    }
    reading = nullptr;
    sigaction(SIGBUS, &before, nullptr);
    return Checked(result, "reading", std::string());
}

}  // namespace platform
