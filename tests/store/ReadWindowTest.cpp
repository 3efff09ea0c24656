#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "store/CReadWindow.h"
#include "support/CFaultyFileSystem.h"
#include "support/PlatformFileSystem.h"
#include "support/TempDir.h"

namespace markhaul {
namespace {

using Faulty = test::CFaultyFileSystem;

class ReadWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Bytes that differ from block to block, so that a view of the wrong place shows.
        std::uint32_t state = 12345;
        bytes.resize(3 * 1024 * 1024 + 700);
        for (char& byte : bytes) {
            state = state * 1103515245u + 12345u;
            byte = static_cast<char>(state >> 16);
        }
        test::WriteBytes(dir / "file.dat", bytes);
        ASSERT_TRUE(file.Open((dir / "file.dat").string(), CFile::modeRead | CFile::shareDenyNone));
    }

    // The view at position, checked against the file; returns how many bytes it held.
    std::size_t Check(CReadWindow& window, std::int32_t position, std::uint32_t size)
    {
        const std::span<const std::uint8_t> view = window.View(file, position, size);
        const std::size_t there = bytes.size() > static_cast<std::size_t>(position)
                                      ? std::min<std::size_t>(size, bytes.size() - static_cast<std::size_t>(position))
                                      : 0;
        EXPECT_EQ(view.size(), there) << position;
        if (!view.empty()) {
            EXPECT_EQ(std::memcmp(view.data(), bytes.data() + position, view.size()), 0) << position;
        }
        return view.size();
    }

    int Reads() const { return faulty.Calls(Faulty::Operation::ReadAt); }

    test::TempDir dir;
    test::PlatformFileSystem fileSystem;
    Faulty faulty{fileSystem};
    CFile file{faulty};
    std::string bytes;
};

// Walking the file from end to end, each view holds the file's bytes, and the window grows to
// its largest size: far fewer reads than windows of the first size would take.
TEST_F(ReadWindowTest, AWalkThroughTheFileReadsInGrowingWindows)
{
    CReadWindow window(64 * 1024, 256 * 1024);
    // Blocks with gaps between them, as the marked articles of a group lie.
    for (std::int32_t at = 0; static_cast<std::size_t>(at) < bytes.size(); at += 3 * 512)
        Check(window, at, 512);
    const int fixedWindows = static_cast<int>(bytes.size() / (64 * 1024)) + 1;
    EXPECT_LT(Reads(), fixedWindows / 2);
    EXPECT_GE(Reads(), static_cast<int>(bytes.size() / (256 * 1024)));
}

// Views behind the window, far ahead of it, past the end and after Drop() all hold the file's
// bytes. After a jump the window starts again at its first size.
TEST_F(ReadWindowTest, JumpsAndDropsKeepTheBytesRight)
{
    CReadWindow window(64 * 1024, 256 * 1024);
    for (std::int32_t at = 0; at < 1024 * 1024; at += 512)
        Check(window, at, 512);
    const auto size = static_cast<std::int32_t>(bytes.size());
    struct Case {
        const char* name;
        std::int32_t at;
        int reads; // how many this view takes
    };
    const Case cases[] = {
        {"behind the window", 100 * 512, 1},
        {"across the end of that first-size window", 100 * 512 + 64 * 1024 - 100, 1},
        {"near the end, a short view", size - 300, 1},
        {"past the end, from the window that holds the end", size + 10, 0},
        {"unaligned, back at the start", 7, 1},
    };
    for (const Case& c : cases) {
        const int before = Reads();
        Check(window, c.at, 512);
        EXPECT_EQ(Reads() - before, c.reads) << c.name;
    }
    window.Drop();
    const int before = Reads();
    Check(window, 2 * 1024 * 1024 + 33, 512);
    EXPECT_EQ(Reads() - before, 1);
}

} // namespace
} // namespace markhaul
