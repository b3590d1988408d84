#include "DbTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// FIPS-197 Appendix B: one block with the standard's example key.
TEST(CLineCipherTest, Fips197Vector)
{
    CLineCipher cipher(dbtest::Key("2b7e151628aed2a6abf7158809cf4f3c"));
    const std::string plain = Bytes({0x32, 0x43, 0xf6, 0xa8, 0x88, 0x5a, 0x30, 0x8d, 0x31, 0x31, 0x98, 0xa2, 0xe0,
                                     0x37, 0x07, 0x34});
    EXPECT_EQ(cipher.Encipher(plain), "3925841D02DC09FBDC118597196A0B32");
    EXPECT_EQ(cipher.Decipher("3925841d02dc09fbdc118597196a0b32"), plain);
    EXPECT_EQ(cipher.Decipher("3925841D02DC09FBDC118597196A0B32"), plain);
}

// FIPS-197 Appendix C.1: the plaintext begins with a zero byte, so the line's text is empty.
TEST(CLineCipherTest, PlaintextEndsAtTheFirstZeroByte)
{
    CLineCipher cipher(dbtest::Key("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(cipher.Decipher("69c4e0d86a7b0430d8cdb78070b4c55a"), "");
    // A short text is zero-padded to one block and comes back without the padding.
    EXPECT_EQ(cipher.Encipher("abc").size(), 32u);
    EXPECT_EQ(cipher.Decipher(cipher.Encipher("abc")), "abc");
}

TEST(CLineCipherTest, RoundTripAtBlockEdges)
{
    CLineCipher cipher(dbtest::Key());
    for (size_t length : {1u, 15u, 16u, 17u, 31u, 32u, 100u}) {
        const std::string plain(length, 'x');
        EXPECT_EQ(cipher.Decipher(cipher.Encipher(plain)), plain) << length;
    }
}

TEST(CLineCipherTest, OddCharacterAndIncompleteBlockAreDropped)
{
    CLineCipher cipher(dbtest::Key());
    const std::string one = cipher.Encipher("first block here"); // 16 bytes, no padding
    const std::string two = cipher.Encipher("first block heresecond");
    EXPECT_EQ(cipher.Decipher(one + "A"), "first block here");
    EXPECT_EQ(cipher.Decipher(one + "A1B2C3"), "first block here");
    EXPECT_EQ(cipher.Decipher(two), "first block heresecond");
    EXPECT_EQ(cipher.Decipher(""), "");
}

// In place the line's first bytes hold what Decipher gives; the rest of the line is left.
TEST(CLineCipherTest, InPlaceGivesTheSamePlaintext)
{
    CLineCipher cipher(dbtest::Key());
    const std::string block = cipher.Encipher("first block here");
    for (const std::string& hex : {cipher.Encipher("abc"), cipher.Encipher(std::string(100, 'y')), block + "A1B2C3",
                                   block + "A", std::string(""), std::string("zz")}) {
        std::string line = hex;
        const size_t size = cipher.DecipherInPlace(line.data(), line.size());
        EXPECT_EQ(line.substr(0, size), cipher.Decipher(hex)) << hex;
        EXPECT_EQ(line.size(), hex.size()) << hex;
    }
}

TEST(CLineCipherTest, HexDigitsOutsideTheAlphabetCountAsMinusOne)
{
    struct Case {
        const char* hex;
        std::string bytes;
    } cases[] = {
        {"00ff7Fa0", Bytes({0x00, 0xff, 0x7f, 0xa0})},
        {"g0", Bytes({0xf0})},  // 16 * -1 + 0
        {"0g", Bytes({0xff})},  // 0 + -1
        {"gg", Bytes({0xef})},  // -17 modulo 256
        {"1 ", Bytes({0x0f})},  // 16 - 1
        {"abc", Bytes({0xab})}, // trailing odd character ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLineCipher::HexToBytes(c.hex), c.bytes) << c.hex;
}

TEST(CLineCipherTest, NoKeyIsRefused)
{
    EXPECT_THROW(CLineCipher{CDatabaseKey()}, std::invalid_argument);
}

} // namespace
