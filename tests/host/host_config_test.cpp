/*
 * Decodes a made-up CONFIG.RA record whose two strings each follow a length byte, at 995 and 1410.
 */
#include <gtest/gtest.h>

#include "host/host_config.h"

TEST(ConfigRa, TheTwoFields) {
    std::string record(kConfigRaRecordSize, '\0');
    const std::string dir = "\t C:\\RA\\MSGBASE" + std::string(70, 'x') + " ";
    record[995] = static_cast<char>(dir.size());
    record.replace(996, dir.size(), dir);
    const std::string log = "C:\\RA\\RA*N.LOG";
    record[1410] = static_cast<char>(log.size());
    record.replace(1411, log.size(), log);
    ConfigRaFields fields = DecodeConfigRa(reinterpret_cast<const unsigned char*>(record.data()));
    // Blanks go before the cut to 60: cutting first would leave 58 characters after the tab and
    // space.
    EXPECT_EQ(fields.userIndexDir, ("C:\\RA\\MSGBASE" + std::string(70, 'x')).substr(0, 60));
    EXPECT_EQ(fields.logFileName, log);
}
