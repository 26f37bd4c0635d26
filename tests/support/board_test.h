// An in-process test on a board in a temporary directory: the run-wide
// records start fresh with ProgramDir at the board's home, and are reset
// again after the test.
#pragma once

#include <gtest/gtest.h>

#include "runtime/run_state.h"
#include "support/board_fixture.h"
#include "support/status_test.h"

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRunState();
        programDir = board.home + "/";
    }
    void TearDown() override { ResetRunState(); }

    Board board;
};
