/*
 * Lays out a board with message bases, notice texts and a log of one call, and records file sizes
 * and times so that two states can be compared.
 */
#include "support/check_board.h"

#include "support/board_logs.h"
#include "support/hudson_reader.h"

namespace fs = std::filesystem;

void LayOutGoodBoard(Board& board, const std::vector<std::string>& extraConfig) {
    std::vector<std::string> config{"USERBASETYPE=H", "USERBOARD=001", "USERMSGBASE=C:\\HUDSON",
                                    "SYSOPBASETYPE=J", "SYSOPMSGBASE=C:\\JAM\\SYSOP"};
    config.insert(config.end(), extraConfig.begin(), extraConfig.end());
    LayOutNormalBoard(board, {{"Mary Smith", "", 0}}, {{"Mary Smith", ""}}, config);
    WriteNodeLog(board, 1, NormalCall("Mary Smith", {}));
    WriteEmptyHudsonBase(board.Path("HUDSON"));
    // The three letters and 1021 zero bytes make up the 1024 bytes of a JAM base header, here with
    // no messages.
    board.Write("JAM/SYSOP.JHR", "JAM" + std::string(1021, '\0'));
    board.Write("JAM/SYSOP.JDT", "");
    board.Write("JAM/SYSOP.JDX", "");
    for (const char* name : {"ZMTMSG.0", "SECDOWN.0", "DROP.RPT"}) board.Write(std::string("zemot/") + name, "Hi\r\n");
}

std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Snapshot(const Board& board) {
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
    // Names beginning with a dot are left out because Board::Run rewrites its .stdin and .stdout
    // there on every run.
    for (const auto& entry : fs::recursive_directory_iterator(board.root))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            files[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
    return files;
}
