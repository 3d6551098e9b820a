/*
 * Checks that trim strips ASCII and multibyte white space at both ends only.
 */
#include <gtest/gtest.h>

#include "parser/unicode.h"

TEST(Trim, RemovesWhiteSpaceAtBothEnds) {
    EXPECT_EQ(kalvorn::trim(" \t\xC2\xA0" "a b\xE3\x80\x80 "), "a b");
    EXPECT_EQ(kalvorn::trim("\xE2\x80\x8B" "a"), "\xE2\x80\x8B" "a");
}
