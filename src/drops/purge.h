// /PURGE: removes callers without drops and deleted records from ZEMOT.USR.
#pragma once

void PurgeUserDropFile();
