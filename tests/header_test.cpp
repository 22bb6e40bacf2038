// SPDX-License-Identifier: MIT
// What the public header gives a host besides the calls: the version and the result texts.
#include "bmpdec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// Compares text with text, so a change to one of the number macros must be matched in the string
// macro and in the build's own version.
TEST(Version, HeaderNumbersStringAndBuildAgree) {
    const std::string numbers = std::to_string(BMPDEC_VERSION_MAJOR) + "." +
                                std::to_string(BMPDEC_VERSION_MINOR) + "." +
                                std::to_string(BMPDEC_VERSION_PATCH);
    EXPECT_EQ(numbers, BMPDEC_VERSION_STRING);
    // The build reads its version (package files, SONAME) from the header.
    EXPECT_EQ(std::string(BMPDEC_PROJECT_VERSION), BMPDEC_VERSION_STRING);
}

TEST(Version, TheLibraryReportsTheHeadersVersion) {
    const uint32_t version = BMP_version();
    EXPECT_EQ(version, static_cast<uint32_t>(BMPDEC_VERSION_NUMBER));
    // Unpacks major from bit 16 up, minor from bits 8 to 15 and patch from bits 0 to 7: 0x010203
    // gives "1.2.3". A minor or patch above 255 could not match here.
    const std::string text = std::to_string(version >> 16) + "." +
                             std::to_string((version >> 8) & 0xFF) + "." +
                             std::to_string(version & 0xFF);
    EXPECT_EQ(text, BMPDEC_PROJECT_VERSION);
}

TEST(ResultText, EveryLibraryCodeHasItsOwnLine) {
    // The text for -1 stands for the fallback; a library code that returns it has no line of its
    // own.
    const std::string generic = BMP_result_text(-1);
    std::set<std::string> seen;
    std::vector<int32_t> codes = {BMP_OK, BMP_ROWS_DONE};
    // Takes in both ends and every value between, so a gap in the numbering would fail as generic
    // text.
    for (int32_t code = BMP_ERR_MEM_MISSING; code <= BMP_ERR_BAD_CALL; ++code)
        codes.push_back(code);
    for (int32_t code : codes) {
        const std::string text = BMP_result_text(code);
        EXPECT_NE(text, generic) << "code " << code;
        EXPECT_FALSE(text.empty()) << "code " << code;
        EXPECT_EQ(text.find('\n'), std::string::npos) << "code " << code;
        // insert reports false for a text already in the set, so the second code to use it fails.
        EXPECT_TRUE(seen.insert(text).second) << "code " << code << " repeats \"" << text << '"';
    }
    EXPECT_EQ(std::string(BMP_result_text(BMP_ERR_NOT_BMP)), "not a BMP file");
}

TEST(ResultText, OtherValuesAreTheHostsOwnFailures) {
    const std::string generic = BMP_result_text(-1);
    EXPECT_NE(generic.find("host"), std::string::npos);
    // If the library's range grows to take in one of these values, it must leave this list, since
    // the test above then demands a text of its own.
    for (int32_t code : {2, 53, 65, 100, -54, INT32_MIN, INT32_MAX})
        EXPECT_EQ(BMP_result_text(code), generic) << "code " << code;
}

} // namespace
