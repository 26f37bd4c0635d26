#include <new>

#include "msgbase/fts_dir_area.h"
#include "msgbase/hudson_area.h"
#include "msgbase/jam_area.h"
#include "msgbase/message_area.h"

bool MakeMessageArea(MessageAreaRef& area, const std::string& areaId) {
    area.reset();
    if (areaId.empty()) return false;
    // A kind whose state cannot be allocated is no area: the library's
    // bad_alloc from a constructor ends here as a plain false.
    try {
        switch (areaId[0]) {
            case 'H': case 'h': area.reset(new HudsonArea(AreaIdPlace(areaId))); break;
            case 'J': case 'j': area.reset(new JamArea(AreaIdPlace(areaId))); break;
            case 'F': case 'f': area.reset(new FtsDirArea(AreaIdPlace(areaId))); break;
            default: return false;
        }
    } catch (const std::bad_alloc&) {
        area.reset();
        return false;
    }
    return true;
}

std::string AreaIdPlace(const std::string& areaId) {
    // The place is a path, and a host path is never cut.
    return areaId.size() > 1 ? areaId.substr(1) : std::string();
}

void DisposeMessageArea(MessageAreaRef& area) { area.reset(); }

bool OpenMessageArea(MessageAreaRef& area, const std::string& areaId) {
    if (!MakeMessageArea(area, areaId)) return false;
    if (!area->OpenArea().ok()) {
        DisposeMessageArea(area);
        return false;
    }
    return true;
}

bool CloseMessageArea(MessageAreaRef& area) {
    if (!area) return false;
    bool closed = area->CloseArea().ok();
    DisposeMessageArea(area);
    return closed;
}
