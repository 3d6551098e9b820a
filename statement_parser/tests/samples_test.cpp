// Real statements written by others, where the shared samples folder is
// present: each gives the outcome its defects call for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace kalvorn {
namespace {

namespace fs = std::filesystem;

const fs::path samples_dir = fs::path(KALVORN_SHARED_DIR) / "samples";

std::string read_sample(const std::string& name) {
    std::ifstream in(samples_dir / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct SampleCase {
    const char* file;
    bool ok;
    StatementErrorKind kind;
    SyntaxErrorKind detail;
};

using E = StatementErrorKind;
using S = SyntaxErrorKind;

const SampleCase sample_cases[] = {
    {"andrey9129-kl_to_1c.txt", true, {}, {}},
    {"condo-1CClientBankExchange.txt", true, {}, {}},
    {"dmdv-1c_format_demo.txt", true, {}, {}},
    {"dronm-kl_to_1c.txt", true, {}, {}},
    {"kilylabs-one_day-cp1251.txt", true, {}, {}},
    {"kilylabs-one_day-utf8.txt", true, {}, {}},
    {"unact-test.txt", true, {}, {}},
    {"xini1-sample1.txt", true, {}, {}},
    {"xini1-sample5.txt", true, {}, {}},
    {"zharikovpro-documents.txt", true, {}, {}},
    {"bolshakov-kl_to_1c-headless.txt", false, E::NotStatement, {}},
    {"condo-1CClientBankExchange-Invalid.txt", false, E::Unfinished, {}},
    {"zharikovpro-general.txt", false, E::Unfinished, {}},
    {"zharikovpro-remainings.txt", false, E::Unfinished, {}},
    {"bolshakov-kl_to_1c123.txt", false, E::Syntax, S::UnrecognizedLine},
    {"dronm-to_bank.txt", false, E::Syntax, S::UnrecognizedLine},
    {"nikolayill-example1.txt", false, E::Syntax, S::AccountParseError},
    {"odoo-ru-min-example.txt", false, E::Syntax, S::UnexpectedSection},
    {"oca-1cCBE_exaple.txt", false, E::Syntax, S::UnexpectedAttribute},
};

TEST(Samples, EachGivesItsOutcome) {
    if (!fs::is_directory(samples_dir)) GTEST_SKIP() << "no samples folder";
    for (const SampleCase& c : sample_cases) {
        auto result = testing::parse(read_sample(c.file));
        ASSERT_EQ(result.has_value(), c.ok) << c.file;
        if (c.ok) continue;
        EXPECT_EQ(result.error().kind, c.kind) << c.file;
        if (c.kind == E::Syntax) {
            EXPECT_EQ(result.error().detail.kind, c.detail) << c.file;
        }
    }
}

TEST(Samples, StrayLineIsReportedAtItsNumber) {
    if (!fs::is_directory(samples_dir)) GTEST_SKIP() << "no samples folder";
    auto result = testing::parse(read_sample("bolshakov-kl_to_1c123.txt"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().detail.lineno, 59u);
    EXPECT_EQ(result.error().detail.text, "\"Левая строка\"");
}

TEST(Samples, EncodingPairGivesTheSameRecords) {
    if (!fs::is_directory(samples_dir)) GTEST_SKIP() << "no samples folder";
    auto cp1251 = testing::parse(read_sample("kilylabs-one_day-cp1251.txt"));
    auto utf8 = testing::parse(read_sample("kilylabs-one_day-utf8.txt"));
    ASSERT_TRUE(cp1251);
    ASSERT_TRUE(utf8);
    EXPECT_FALSE(cp1251->utf8_input);
    EXPECT_TRUE(utf8->utf8_input);
    EXPECT_EQ(std::vector(cp1251->header.begin(), cp1251->header.end()),
              std::vector(utf8->header.begin(), utf8->header.end()));
    ASSERT_EQ(cp1251->documents.size(), 13u);
    ASSERT_EQ(utf8->documents.size(), 13u);
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_TRUE(cp1251->documents[i].texts == utf8->documents[i].texts) << i;
        EXPECT_TRUE(decimal_cmp(cp1251->documents[i].amount, utf8->documents[i].amount) == 0);
    }
}

}  // namespace
}  // namespace kalvorn
