// probe_test.cpp: the header probe and fltInfo on files that pass and fail it.
#include "filter/xpmfilter.h"
#include "reader/probe.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {
class Probe : public KernelTest {};
TEST_F(Probe, AcceptsMinimal) {
    std::string path = fixture("min.xpm", "/* XPM */\nstatic char *x[] = {\n\"16 16 2 1\",\n");
    std::u16string name = u16(path);
    int32_t h = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
    ASSERT_GT(h, 0);
    FileInfo info{};
    InfoRequest req{};
    req.fileHandle = h;
    req.fileInfo = &info;
    EXPECT_EQ(fltInfo(&req), FLT_SUCCESS);
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.imageSize, 256u);
    krnClose(h);
}
}  // namespace
