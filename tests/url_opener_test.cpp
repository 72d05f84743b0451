/*
 * Checks which addresses count as web addresses, then has UrlOpener start a real shell that writes
 * down the argument it was given.
 */
#include "engine/services/url_opener.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(UrlOpenerTest, OnlyWebAddressesReachTheOpenerAsOneArgument) {
    const std::pair<const char*, bool> cases[] = {
        {"https://play.example/store?id=a&b=c", true},
        {"HTTP://example.com/", true},
        {"http://", false},
        {"https:///path", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://a.example/ x", false},
        {"https://a.example/\n--flag", false},
        {"", false},
        {"market://details?id=x", false},
    };
    for (const auto& [address, openable] : cases)
        EXPECT_EQ(isOpenableWebAddress(address), openable) << address;

    // A real program receives the address untouched, shell characters included.
    const TempDir dir;
    const fs::path out = dir.path() / "opened";
    const std::string address = "https://a.example/$(touch%20x);rm?q='1'&r=`id`";
    // The argument after the script becomes $0, the output path, and the address added by open
    // becomes $1. Quoting both keeps the shell from interpreting them again.
    ASSERT_TRUE(
        UrlOpener(std::vector<std::string>{"sh", "-c", "printf %s \"$1\" > \"$0\"", out.string()})
            .open(address));
    // The program runs on its own, so its file is awaited for about a second (200 × 5 ms).
    for (int i = 0; i < 200 && !fs::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The redirection creates the file before printf fills it, so existence alone does not mean
    // the text is there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(out);
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, address);
    EXPECT_FALSE(
        UrlOpener(std::vector<std::string>{"sh", "-c", "exit 1"}).open("file:///etc/passwd"));
}

}  // namespace
}  // namespace engine
