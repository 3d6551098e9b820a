// Real statements written by others, where the shared samples folder is
// present: each gives the outcome that its contents call for, worked out by
// reading the file (its encoding, sections, and the line of its first fault).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace kalvorn {
namespace {

namespace fs = std::filesystem;

// KALVORN_SHARED_DIR comes from the build. The samples folder may be absent, and then every test
// here skips.
const fs::path samples_dir = fs::path(KALVORN_SHARED_DIR) / "samples";

// Expands to a bare if-statement, so it must stand alone at the top of a test body, where
// GTEST_SKIP returns from the test.
#define SKIP_WITHOUT_SAMPLES()                                                              \
    if (!fs::is_directory(samples_dir))                                                     \
    GTEST_SKIP() << "the shared sample statements are not at " << samples_dir.string() \
                 << "; nothing was checked"

// Binary mode hands the parser the file's exact bytes, with line endings and encoding untouched,
// since utf8_input is judged from them.
std::string read_sample(const std::string& name) {
    std::ifstream in(samples_dir / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Expected counts for a statement that parses, and whether its input was taken as UTF-8.
struct Parsed {
    bool utf8;
    std::size_t accounts, documents, warnings;
};

// For a Syntax error, detail, lineno and text are checked every time. Errors of other kinds are
// checked by kind alone.
struct Failed {
    StatementErrorKind kind;
    SyntaxErrorKind detail = {};
    std::uint32_t lineno = 0;
    std::string_view text = {};   // found, key, line or message
    std::string_view value = {};  // UnexpectedAttribute only
    ParserContext context = ParserContext::Init;  // UnexpectedSection only
};

struct SampleCase {
    const char* file;
    std::optional<Parsed> parsed;
    std::optional<Failed> failed;
};

using E = StatementErrorKind;
using S = SyntaxErrorKind;
using C = ParserContext;

// Each row sets exactly one of parsed and failed and names one file of the samples folder. The
// folder's .txt files must match the rows one to one.
const SampleCase sample_cases[] = {
    {"andrey9129-kl_to_1c.txt", Parsed{false, 1, 14, 0}, {}},
    {"condo-1CClientBankExchange.txt", Parsed{true, 1, 4, 0}, {}},
    {"dmdv-1c_format_demo.txt", Parsed{false, 1, 2, 0}, {}},
    {"dronm-kl_to_1c.txt", Parsed{false, 1, 3, 0}, {}},
    {"kilylabs-one_day-cp1251.txt", Parsed{false, 1, 13, 0}, {}},
    {"kilylabs-one_day-utf8.txt", Parsed{true, 1, 13, 0}, {}},
    {"odoo-ru-kl_to_1c.txt", Parsed{false, 1, 1, 0}, {}},
    {"unact-test.txt", Parsed{true, 2, 6, 0}, {}},
    {"xini1-initial.txt", Parsed{true, 1, 1, 0}, {}},
    {"xini1-sample1.txt", Parsed{true, 2, 2, 0}, {}},
    {"xini1-sample2.txt", Parsed{true, 0, 1, 0}, {}},
    {"xini1-sample5.txt", Parsed{true, 0, 6, 0}, {}},
    {"zharikovpro-documents.txt", Parsed{false, 1, 2, 0}, {}},
    // First line is a document section.
    {"bolshakov-kl_to_1c-headless.txt", {}, Failed{E::NotStatement}},
    // No "КонецФайла": the text stops after an account section, after the
    // header, after an account section.
    {"condo-1CClientBankExchange-Invalid.txt", {}, Failed{E::Unfinished}},
    {"zharikovpro-general.txt", {}, Failed{E::Unfinished}},
    {"zharikovpro-remainings.txt", {}, Failed{E::Unfinished}},
    // A line with no "=" between two document sections.
    {"bolshakov-kl_to_1c123.txt", {}, Failed{E::Syntax, S::UnrecognizedLine, 59, "\"Левая строка\""}},
    // A document section opened without "=".
    {"dronm-to_bank.txt", {}, Failed{E::Syntax, S::UnrecognizedLine, 10, "СекцияДокумент"}},
    // Account sections with no start date: Latin keys only, or no keys at all.
    {"nikolayill-example.txt", {}, Failed{E::Syntax, S::AccountParseError, 7, "missing field `ДатаНачала`"}},
    {"nikolayill-example1.txt", {}, Failed{E::Syntax, S::AccountParseError, 3, "missing field `ДатаНачала`"}},
    {"odoo-ru-min-example.txt", {}, Failed{E::Syntax, S::UnexpectedSection, 3, "КонецФайла", {}, C::Header}},
    // A header line after the account section.
    {"oca-1cCBE_exaple.txt", {},
     Failed{E::Syntax, S::UnexpectedAttribute, 20, "Документ", "Платежное поручение"}},
};

// Sorting both lists makes the check independent of order. A new .txt with no row, or a row whose
// file is gone, makes them differ.
TEST(Samples, TheTableNamesEverySample) {
    SKIP_WITHOUT_SAMPLES();
    std::vector<std::string> present, listed;
    for (const auto& entry : fs::directory_iterator(samples_dir)) {
        if (entry.path().extension() == ".txt") present.push_back(entry.path().filename().string());
    }
    for (const SampleCase& c : sample_cases) listed.emplace_back(c.file);
    std::sort(present.begin(), present.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(present, listed);
}

TEST(Samples, EachGivesItsOutcome) {
    SKIP_WITHOUT_SAMPLES();
    for (const SampleCase& c : sample_cases) {
        SCOPED_TRACE(c.file);
        const auto result = testing::parse(read_sample(c.file));
        // Asserting this first keeps result-> and result.error() from being used on the wrong
        // alternative below.
        ASSERT_EQ(result.has_value(), c.parsed.has_value());
        if (c.parsed) {
            EXPECT_EQ(result->utf8_input, c.parsed->utf8);
            EXPECT_EQ(result->accounts.size(), c.parsed->accounts);
            EXPECT_EQ(result->documents.size(), c.parsed->documents);
            EXPECT_EQ(result->warnings.size(), c.parsed->warnings);
            continue;
        }
        const StatementError& error = result.error();
        ASSERT_EQ(error.kind, c.failed->kind);
        // For other error kinds the table gives only the kind, so nothing more is compared.
        if (error.kind != E::Syntax) continue;
        const SyntaxErrorDetail& d = error.detail;
        EXPECT_EQ(d.kind, c.failed->detail);
        EXPECT_EQ(d.lineno, c.failed->lineno);
        EXPECT_EQ(d.text, c.failed->text);
        if (d.kind == S::UnexpectedAttribute) {
            EXPECT_EQ(d.value, c.failed->value);
        }
        if (d.kind == S::UnexpectedSection) {
            EXPECT_EQ(d.context, c.failed->context);
        }
    }
}

// The same statement saved in windows-1251 and in UTF-8 must give the same header and the same
// texts in each of its 13 documents.
TEST(Samples, EncodingPairGivesTheSameRecords) {
    SKIP_WITHOUT_SAMPLES();
    auto cp1251 = testing::parse(read_sample("kilylabs-one_day-cp1251.txt"));
    auto utf8 = testing::parse(read_sample("kilylabs-one_day-utf8.txt"));
    ASSERT_TRUE(cp1251);
    ASSERT_TRUE(utf8);
    EXPECT_FALSE(cp1251->utf8_input);
    EXPECT_TRUE(utf8->utf8_input);
    // The header is copied into vectors, so every entry and its order take part in the comparison.
    EXPECT_EQ(std::vector(cp1251->header.begin(), cp1251->header.end()),
              std::vector(utf8->header.begin(), utf8->header.end()));
    ASSERT_EQ(cp1251->documents.size(), 13u);
    ASSERT_EQ(utf8->documents.size(), 13u);
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_TRUE(cp1251->documents[i].texts == utf8->documents[i].texts) << i;
        // decimal_cmp compares values, unlike ==, which the model tests show treats two
        // representations of one amount as different.
        EXPECT_TRUE(decimal_cmp(cp1251->documents[i].amount, utf8->documents[i].amount) == 0);
    }
}

}  // namespace
}  // namespace kalvorn
