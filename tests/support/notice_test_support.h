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

// Keeps every message it is asked to save, in the order asked.
class RecordingArea : public MessageArea {
public:
    std::vector<OutgoingMessage> saved;
    platform::Status saveStatus;
    uint32_t savedNumber = 42;

    // The lines of the last message: "L " for a line of the text, "K " for a control line.
    std::vector<std::string> TextLines() const {
        std::vector<std::string> lines;
        if (!saved.empty())
            for (const MessageLine& line : saved.back().lines) lines.push_back((line.control ? "K " : "L ") + line.text);
        return lines;
    }
    const OutgoingMessage& Last() const { return saved.back(); }

    platform::Status OpenArea() override { return platform::Succeeded(); }
    platform::Status CloseArea() override { return platform::Succeeded(); }
    platform::Status CreateArea() override { return platform::Succeeded(); }
    bool AreaExists() override { return true; }
    platform::Status SaveMessage(const OutgoingMessage& message, uint32_t& number) override {
        saved.push_back(message);
        number = saveStatus.ok() ? savedNumber : 0;
        return saveStatus;
    }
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
