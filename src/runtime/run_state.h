// The run-wide records: one of each for the whole run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_files.h"

// The values of ZEMOT.CFG with their defaults; written only by the reader of
// the configuration.
struct Settings {
    std::string userMsgBase;
    std::string sysopName = "Sysop";
    std::string userFile;
    std::string userBaseType;
    std::string userBoard;
    std::string system = "This RemoteAccess BBS";
    bool useHandle = false;
    std::string raLogFile;
    std::string zmtLogFile;
    bool doScreen = false;
    std::string screenFile1;
    std::string screenFile2;
    std::string badNameMask = "{}[]_.";
    bool expandedLog = false;
    uint8_t copyColumn = 13;
    std::vector<std::string> noDrop;  // at most 10 texts of at most 25 characters
    bool zapMsg = false;
    bool net = false;
    std::string node;
    std::string mailPath;
    bool usePrgName = false;
    std::string sysopMsgBase;
    std::string sysopMsgBoard;
    std::string sysopBaseType;
    bool clipLogo = false;
    uint8_t maxDrops = 0;
    uint16_t dropSec = 0;

    std::string configFileName = "ZEMOT.CFG";  // /C replaces it
    std::string configPathRead;                // the file actually read
    std::string messageSubject = "Dropped Carrier!";
};

// The flags of the command line; written only by the switch parser.
struct RunSwitches {
    bool pauseAtExit = false;
    bool noScreenUpdate = false;
    bool noActivityLog = false;
    bool scan = false;
    bool purge = false;
    bool view = false;
    bool zap = false;
    bool helpMenu = false;
    bool helpFile = false;
};

// What the run knows of the call, or of the user in hand.
struct CallRecord {
    std::string callerName;
    std::string handle;
    std::string dropTime;  // at most 8 characters
    std::string dropDate;  // at most 15 characters
    bool dropped = false;
    bool incomplete = false;
    uint16_t linesRead = 0;
    // Where the call's lines begin in the log, and the CRC-32 of the lines
    // read (each with a line feed), which tell this call from any other.
    uint64_t callStart = 0;
    uint32_t callCrc = 0xFFFFFFFFu;
    bool validUser = false;
    uint16_t userRecordNumber = 0;
    std::string languageNumber;  // decimal, or "-1"
};

// The run's first search of the user index for a name, which the later
// look-ups of the same name in the same index take instead of reading it again.
struct UserIndexSearch {
    bool made = false;
    std::string path;
    std::string name;
    platform::Status openError;  // the index could not be opened
    uint32_t recordsRead = 0;
    bool found = false;
};

// Where the board keeps its files: the environment and CONFIG.RA.
struct HostConfig {
    std::string systemDir;   // RA, ending in a backslash
    std::string nodeNumber;  // TASK, else NODE
    std::string boardLogPath;
    std::string userIndexDir;
};

extern Settings settings;
extern RunSwitches runSwitches;
extern std::string programDir;  // ends in a separator
extern CallRecord callRecord;
extern UserIndexSearch userIndexSearch;
extern HostConfig hostConfig;
extern bool activityLogWritten;
// The activity log, open from its first entry to the end of the run (one open
// per run, not one per entry); its `name` is the path it was opened by.
extern platform::File activityLog;
// The program's own record files that a normal run keeps open from step to
// step (one open each per run): ZMTCALL.DAT, on whose one description every
// step lock and every claim of a call is taken, with the records this run
// holds; ZEMOT.DAT, with the claim on posting a notice that the run holds.
// That claim stays on the description it was had on: when a zap erased the
// file or made it anew since, on `noticeClaimFile`, the file as it was.
struct KeptRecordFiles {
    platform::File nodeCalls;
    std::vector<uint64_t> claimedCalls;
    platform::File dropData;
    bool noticeClaimed = false;
    bool noticeClaimOnDropData = false;
    platform::File noticeClaimFile;
    uint64_t noticeClaimIndex = 0;
    // ZEMOT.DAT as a zap read it for its report, on which the zap holds its
    // turn until the drops are erased.
    platform::File zapTurn;
};
extern KeptRecordFiles keptRecordFiles;
// The files of the record, each open or not.
std::array<platform::File*, 4> FilesOf(KeptRecordFiles& kept);
extern uint16_t dropsAtSecurityDrop;  // the @C macro
extern std::vector<uint32_t> messageIdSerials;  // the MSGID serials the run gave

// Closes the files the run keeps open from step to step, the activity log
// and the kept record files, without a word on a failure: for a run that
// ends at once after what stopped it (the host would close them as well) and
// for the start of a run.
void CloseKeptFiles();

// Every record back to its start-of-run value (start-up and tests).
void ResetRunState();
