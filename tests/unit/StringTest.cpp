// The program's string where it can go wrong: given itself or a part of itself while its
// buffer moves, growing, and the bounds of substr and of the finds.

#include "platform/Utf8String.h"

#include "tests/support/Printers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Bytes that differ from one position to the next, so that a misplaced or stale copy shows.
std::string Pattern(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += static_cast<char>('a' + (i * 7) % 26);
    }
    return text;
}

} // namespace

// The growth must move the buffer for the fault to show: a string allocated right after this
// one stands in the way, and the heap writes its own bookkeeping into the block it frees.
TEST(Utf8String, TakesItselfOrAPartOfItselfWhileItsBufferMoves) {
    const struct {
        const char* fault;
        void (*append)(Utf8String& s);
        std::string (*expected)(const std::string& s);
    } cases[] = {
        {"s += s reads the freed buffer", [](Utf8String& s) { s += s; },
         [](const std::string& s) { return s + s; }},
        {"a tail of itself is read from the freed buffer",
         [](Utf8String& s) { s.append(s.c_str() + 1, s.size() - 1); },
         [](const std::string& s) { return s + s.substr(1); }},
        {"its own text as a C string", [](Utf8String& s) { s += s.c_str(); },
         [](const std::string& s) { return s + s; }},
        {"s = s + s", [](Utf8String& s) { s = s + s; }, [](const std::string& s) { return s + s; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        for (std::size_t size : {2u, 15u, 16u, 40u, 100u}) {
            SCOPED_TRACE(size);
            Utf8String s(Pattern(size).c_str());
            const Utf8String neighbour(Pattern(size).c_str());
            c.append(s);
            EXPECT_EQ(std::string(s.c_str(), s.size()), c.expected(Pattern(size)));
            EXPECT_EQ(s.c_str()[s.size()], '\0');
            EXPECT_EQ(neighbour, Pattern(size).c_str());
        }
    }
}

TEST(Utf8String, GrowsByPiecesAndStaysAValue) {
    Utf8String s;
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        const char piece[] = {static_cast<char>('a' + i % 26), '\0'};
        s += piece[0];
        s += "";
        expected += piece[0];
    }
    s.append("xyz", 2);
    expected += "xy";
    ASSERT_EQ(s.size(), expected.size());
    EXPECT_EQ(std::string(s.c_str()), expected) << "not NUL-terminated where it ends";

    Utf8String copy(s);
    copy += "!";
    EXPECT_EQ(s.size(), expected.size()) << "a copy shares its buffer";
    Utf8String moved(static_cast<Utf8String&&>(copy));
    EXPECT_EQ(moved.size(), expected.size() + 1);
    EXPECT_TRUE(copy.empty());
    EXPECT_STREQ(copy.c_str(), "");
    copy = moved;
    EXPECT_EQ(copy, moved);

    // Cut down to nothing and grown again from there.
    s.clear();
    EXPECT_TRUE(s.empty());
    s.clear();
    EXPECT_STREQ(s.c_str(), "");
    s += "again";
    EXPECT_EQ(s, "again");
    EXPECT_EQ(s[s.size()], '\0');
    EXPECT_EQ(Utf8String()[0], '\0') << "an empty string has no terminator to read";
}

TEST(Utf8String, SubstrStaysWithinTheString) {
    const Utf8String s("Produit");
    const struct {
        std::size_t from, count;
        const char* expected;
    } cases[] = {
        {0, Utf8String::npos, "Produit"}, {3, 2, "du"}, {3, 100, "duit"},
        {6, Utf8String::npos, "t"},       {7, 1, ""},   {8, 1, ""},
        {Utf8String::npos, 1, ""},        {2, 0, ""},   {1, Utf8String::npos - 1, "roduit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ", " + std::to_string(c.count));
        EXPECT_EQ(s.substr(c.from, c.count), c.expected);
    }
    EXPECT_EQ(Utf8String().substr(0), "");
}

TEST(Utf8String, FindsWithinTheStringOnly) {
    const Utf8String path("C:\\Mes.Produits\\VERIF.EXE");
    const struct {
        const char* what;
        std::size_t found, expected;
    } cases[] = {
        {"first dot", path.find('.'), 6},
        {"dot from the first one on", path.find('.', 6), 6},
        {"dot after the first one", path.find('.', 7), 21},
        {"from the last character", path.find('E', path.size() - 1), path.size() - 1},
        {"from the end", path.find('E', path.size()), Utf8String::npos},
        {"from beyond the end", path.find('C', Utf8String::npos), Utf8String::npos},
        {"absent", path.find('/'), Utf8String::npos},
        {"last of a set", path.find_last_of("\\:"), 15},
        {"last of one", path.find_last_of(':'), 1},
        {"last of none of them", path.find_last_of("/"), Utf8String::npos},
        {"last of an empty set", path.find_last_of(""), Utf8String::npos},
        {"the terminator is not in the string", path.find_last_of('\0'), Utf8String::npos},
        {"in an empty string", Utf8String().find_last_of("\\"), Utf8String::npos},
        {"in an empty string from 0", Utf8String().find('a'), Utf8String::npos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.found, c.expected);
    }
}

TEST(Utf8String, ComparesWholeStrings) {
    EXPECT_EQ(Utf8String("abc"), "abc");
    EXPECT_NE(Utf8String("ab"), "abc");
    EXPECT_NE(Utf8String("abc"), "ab");
    EXPECT_NE(Utf8String("ab\0c", 4), "ab") << "stops at an inner NUL";
    EXPECT_NE(Utf8String("ab\0c", 4), Utf8String("ab\0d", 4));
    EXPECT_EQ(Utf8String(), "");
    EXPECT_EQ(Utf8String(nullptr), Utf8String());
}
