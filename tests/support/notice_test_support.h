// What the notice tests share: a message area that records every call made
// on it, and readers of the console and the activity log.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "msgbase/message_area.h"
#include "runtime/activity_log.h"
#include "runtime/run_state.h"
#include "support/board_fixture.h"
#include "support/board_test.h"

// Records each call as one text, "Operation value", in the order made.
class RecordingArea : public MessageArea {
public:
    std::vector<std::string> calls;
    uint16_t saveStatus = 0;
    uint32_t savedNumber = 42;

    // The lines of the text: "L " for WriteLine, "K " for WriteKludge.
    std::vector<std::string> TextLines() const {
        std::vector<std::string> lines;
        for (const std::string& call : calls) {
            if (call.rfind("WriteLine ", 0) == 0) lines.push_back("L " + call.substr(10));
            else if (call.rfind("WriteKludge ", 0) == 0) lines.push_back("K " + call.substr(12));
        }
        return lines;
    }
    // The value of the last call of a setter, or "<none>".
    std::string Last(const std::string& operation) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->rfind(operation + " ", 0) == 0) return it->substr(operation.size() + 1);
        return "<none>";
    }

    void AssignArea(const std::string& place) override { Record("AssignArea", place); }
    uint16_t OpenArea() override { return 0; }
    uint16_t CloseArea() override { return 0; }
    void SetDestAddress(const FidoAddress& a) override { Record("SetDestAddress", AddressToTextWithPoint(a)); }
    void SetOrigAddress(const FidoAddress& a) override { Record("SetOrigAddress", AddressToTextWithPoint(a)); }
    void SetFromName(const std::string& name) override { Record("SetFromName", name); }
    void SetToName(const std::string& name) override { Record("SetToName", name); }
    void SetSubject(const std::string& subject) override { Record("SetSubject", subject); }
    void SetDateText(const std::string& date) override { Record("SetDateText", date); }
    void SetTimeText(const std::string& time) override { Record("SetTimeText", time); }
    void SetLocalAttr(bool on) override { Record("SetLocalAttr", on); }
    void SetPrivateAttr(bool on) override { Record("SetPrivateAttr", on); }
    void SetFileAttachAttr(bool on) override { Record("SetFileAttachAttr", on); }
    void SetAuxFlag(bool on) override { Record("SetAuxFlag", on); }
    void SetMessageKind(uint8_t kind) override { Record("SetMessageKind", std::to_string(kind)); }
    void WriteLine(const std::string& text) override { Record("WriteLine", text); }
    void WriteKludge(const std::string& text) override { Record("WriteKludge", text); }
    void BeginMessage() override { calls.push_back("BeginMessage"); }
    uint16_t SaveMessage() override {
        calls.push_back("SaveMessage");
        return saveStatus;
    }
    uint32_t GetMessageNumber() override {
        calls.push_back("GetMessageNumber");
        return savedNumber;
    }

private:
    void Record(const std::string& operation, const std::string& value) { calls.push_back(operation + " " + value); }
    void Record(const std::string& operation, bool on) { Record(operation, std::string(on ? "1" : "0")); }
};

// An end of the process inside a test (ExitRun exits with 0, which would
// pass unseen) fails the test binary instead, unless the test expects it.
inline bool exitFailsTheTest = false;
inline void FailOnUnexpectedExit() {
    if (exitFailsTheTest) {
        std::fputs("the process ended inside a test\n", stderr);
        _exit(1);
    }
}
inline void ExpectProcessEnd() { exitFailsTheTest = false; }

// A board in a temporary directory whose `home` is ProgramDir and holds the
// activity log; the run-wide records start fresh.
class NoticeTest : public BoardTest {
protected:
    void SetUp() override {
        static const bool registered = std::atexit(FailOnUnexpectedExit) == 0;
        exitFailsTheTest = registered;
        BoardTest::SetUp();
        settings.zmtLogFile = board.home + "/ZEMOT.LOG";
    }
    void TearDown() override {
        exitFailsTheTest = false;
        BoardTest::TearDown();
    }

    // A file in ProgramDir.
    void WriteHome(const std::string& name, const std::string& bytes) const { board.Write("zemot/" + name, bytes); }

    // The texts of the activity log's entries after " : ", and "" for an
    // empty line; the two header lines are left out.
    std::vector<std::string> LogTexts() const {
        std::vector<std::string> texts;
        std::istringstream in(board.Read("zemot/ZEMOT.LOG"));
        std::string line;
        for (int header = 0; header < 2 && std::getline(in, line);) ++header;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t mark = line.find(" : ");
            texts.push_back(mark == std::string::npos ? line : line.substr(mark + 3));
        }
        return texts;
    }
};

// The console shows the step mark 0xFE as U+25A0.
inline const std::string kShownStepMark = "\xE2\x96\xA0  ";
