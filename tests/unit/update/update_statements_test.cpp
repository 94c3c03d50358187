#include "update/update_statements.h"

#include <gtest/gtest.h>

#include <vector>

namespace vo::testing {
namespace {

TEST(UpdatePageData, VersionsAreReducedToSafeCharacters) {
    EXPECT_EQ(reduce_version("1.2.3+b7"), "1.2.3b7");
    EXPECT_EQ(reduce_version("2.0.1-rc.1"), "2.0.1-rc.1");
    // Nothing that could end the quoted text or start a new statement survives.
    EXPECT_EQ(page_data_script("0.1.43", "9.9'};alert(1);//"),
              "window.__CN = { hien: '0.1.43', moi: '9.9alert1' };");
    EXPECT_EQ(page_data_script("", "\xC3\xA1" "1.0"), "window.__CN = { hien: '', moi: '1.0' };");
}

TEST(DownloadProgress, OneStatementPerPercentChange) {
    DownloadProgress p;
    std::vector<std::string> said;
    for (int i = 0; i < 100; ++i)
        if (auto s = p.on_chunk(100, 10000)) said.push_back(*s);
    ASSERT_EQ(said.size(), 100u);
    EXPECT_EQ(said.front(), "window.cnTienDo && window.cnTienDo(1, 100)");
    EXPECT_EQ(said[41], "window.cnTienDo && window.cnTienDo(42, 4200)");
    EXPECT_EQ(said.back(), "window.cnTienDo && window.cnTienDo(100, 10000)");
}

TEST(DownloadProgress, UnknownLengthSaysNothingAndOverrunStopsAtAHundred) {
    for (std::optional<uint64_t> length : {std::optional<uint64_t>{}, std::optional<uint64_t>{0}}) {
        DownloadProgress p;
        EXPECT_FALSE(p.on_chunk(5000, length));
        EXPECT_FALSE(p.on_chunk(5000, length));
        EXPECT_EQ(p.downloaded(), 10000u);
    }
    // A first chunk under 1 % is still news (0 differs from the starting -1); a body longer
    // than announced stays at 100 and says nothing more.
    DownloadProgress p;
    EXPECT_EQ(p.on_chunk(10, 3000), "window.cnTienDo && window.cnTienDo(0, 10)");
    EXPECT_FALSE(p.on_chunk(10, 3000));
    EXPECT_EQ(p.on_chunk(4000, 3000), "window.cnTienDo && window.cnTienDo(100, 4020)");
    EXPECT_FALSE(p.on_chunk(1, 3000));
    // A count near the top of 64 bits times 100 must not wrap into a small percentage.
    DownloadProgress big;
    EXPECT_EQ(big.on_chunk(UINT64_MAX / 2, UINT64_MAX), "window.cnTienDo && window.cnTienDo(49, 9223372036854775807)");
}

// Counted from the bytes on disk: a resumed download goes on from its share, one started
// again goes back to it.
TEST(DownloadProgress, FollowsTheBytesOnDisk) {
    DownloadProgress p;
    EXPECT_EQ(p.at(4000, 10000), "window.cnTienDo && window.cnTienDo(40, 4000)");
    EXPECT_FALSE(p.at(4000, 10000));
    EXPECT_EQ(p.on_chunk(1000, 10000), "window.cnTienDo && window.cnTienDo(50, 5000)");
    EXPECT_EQ(p.at(0, 10000), "window.cnTienDo && window.cnTienDo(0, 0)");
    EXPECT_EQ(no_room_failure(419430400, 125829120), "window.cnLoi && window.cnLoi(419430400, 125829120)");
}

}  // namespace
}  // namespace vo::testing
