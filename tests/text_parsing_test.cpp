// Parsing and digests the engine does itself, so every platform's build reads alike (the web
// build's standard library has no floating-point from_chars, nor FFmpeg's MD5).

#include "engine/core/md5.h"
#include "engine/core/parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Runs tables of literal inputs through the number parser and the MD5 digest and compares each
// result with a fixed expectation. The parser reports success by its return value and hands the
// number back through a reference, so both are checked. The two tests share no state.
TEST(ParseDoubleTest, TakesTheWholeTextInFromCharsGeneralForm) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"0", true, 0.0},        {"1.5", true, 1.5},    {"-2.25", true, -2.25},
        {".5", true, 0.5},       {"5.", true, 5.0},     {"1e3", true, 1000.0},
        {"2.5E-2", true, 0.025}, {"1e+2", true, 100.0}, {"", false, 0.0},
        {"+1", false, 0.0},      {" 1", false, 0.0},    {"1 ", false, 0.0},
        {"0x10", false, 0.0},    {"1e", false, 0.0},    {".", false, 0.0},
        {"-", false, 0.0},       {"1.2.3", false, 0.0}, {"12abc", false, 0.0},
        {"1e400", false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects this number, so a parse that returned true without storing anything would
        // fail, even for "0".
        double value = -99.0;
        EXPECT_EQ(engine::parseDouble(c.text, value), c.ok);
        // After a refusal the stored value is left unchecked; the 0.0 in those rows is never
        // compared.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
    }
    // NaN is unequal even to itself, so the loop's EXPECT_DOUBLE_EQ could not check it. A
    // spelled-out infinity is accepted, while "1e400", which overflows, is refused.
    double value = 0.0;
    ASSERT_TRUE(engine::parseDouble("inf", value));
    EXPECT_TRUE(std::isinf(value));
    ASSERT_TRUE(engine::parseDouble("nan", value));
    EXPECT_TRUE(std::isnan(value));
    // 1e60 fits a double but exceeds a float's limit of about 3.4e38.
    float single = 0.0f;
    EXPECT_TRUE(engine::parseFloat("0.75", single));
    EXPECT_FLOAT_EQ(single, 0.75f);
    EXPECT_FALSE(engine::parseFloat("1e60", single));  // beyond a float
}

TEST(Md5Test, MatchesTheRfc1321TestSuite) {
    // MD5 pads with at least one byte plus an 8-byte length: 55 + 1 + 8 fills one 64-byte block
    // exactly, and 56 spills into a second.
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // 55 and 56 bytes: the length still fits the last block, then no longer does; 64: whole.
        {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},
        {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
        {std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
    };
    for (const auto& [data, digest] : cases) {
        SCOPED_TRACE(data);
        // Compared as text, so the hex must be lowercase and keep leading zeros, as in the digest
        // of "a".
        EXPECT_EQ(engine::md5Hex(data), digest);
    }
}
