// Posting a message file (a template or a report) as one message: its
// directive lines set the header, its text lines are expanded and written,
// and the program adds the MSGID line, the "Created By" block and the PID line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "msgbase/message_area.h"
#include "platform/dos_files.h"
#include "platform/host_process.h"

// The values one call of PostMessageFile starts from; the directives of a
// file change them for the rest of the call.
struct PostingState {
    std::string fromName;  // at most 50 characters
    std::string toName;    // at most 50 characters
    std::string subject;   // at most 100 characters
    std::string areaId;
    std::string fileName;
    MessageKind messageKind = kLocalMessage;
    FidoAddress origin;
    FidoAddress destination;
};

// True when a line that begins so is no plain text line to this program, a
// reader or a tosser: a directive ("%" and a directive letter), a ^A control
// line, a tear line ("---"), an origin line (" * Origin:"), "SEEN-BY:" or
// "AREA:". A caller's name or handle never opens a line as one of these.
bool OpensControlLine(const std::string& line);

// The lines of a message file's bytes, as posting reads them.
std::vector<std::string> MessageFileLines(const std::string& contents);

// The configured NODE text (zone:net/node.point) as an address; parts that
// are missing or not numbers are 0.
FidoAddress ReadNodeAddress(const std::string& nodeText);

// The state from the caller's values, the NET setting and the NODE address.
PostingState MakePostingState(const std::string& fromName, const std::string& subject,
                              const std::string& toName, const std::string& areaId,
                              const std::string& fileName);

// The MSGID control line of a message begun at `begun`: the origin address
// and a serial over the names, the subject and the time digits.
std::string MessageIdLine(const PostingState& state, const platform::LocalTime& begun);
// The MSGID line of a message begun now, with a serial that no other message
// of the run has had.
std::string NextMessageIdLine(const PostingState& state);

// The message that the bytes of a message file make: the MSGID line, the
// file's lines (its directives set the header), the "Created By" block and
// the PID line, dated now.
OutgoingMessage ComposeMessageFile(PostingState& state, const std::string& contents);

// Writes the message file (opened for reading) into the opened area as one
// message, saves it and reports the outcome on the console and in the log;
// true when it was saved. `saved`, when given, is called as soon as the save
// has succeeded, before the outcome is reported.
bool WriteMessageFile(MessageArea& area, PostingState& state, platform::File& messageFile,
                      const std::function<void()>& saved = {});

// Posts the file, or every file that the name matches as a pattern, into the
// area named by the id. The outcome is reported; true when at least one
// message was saved and none failed. `onSaved` is called after each save that
// succeeded, before it is reported.
bool PostMessageFile(const std::string& fromName, const std::string& subject, const std::string& toName,
                     const std::string& areaId, const std::string& fileName,
                     const std::function<void()>& onSaved = {});

// Posts the one message file that the caller has opened for reading already
// (a template, found by its open), as PostMessageFile posts a file it opened
// itself; the file is closed.
bool PostOpenedMessageFile(const std::string& fromName, const std::string& subject, const std::string& toName,
                           const std::string& areaId, platform::File& file,
                           const std::function<void()>& onSaved = {});
