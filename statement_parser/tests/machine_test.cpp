// The section state machine: transitions, failure details and hooks.
#include "parser/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

// Every allocation through operator new is counted while it lives, so that
// a test can see whether a failed parse left any memory behind.
namespace {
// Counts allocations alive now. Relaxed order is enough, since the total is only read between
// parses on the test's thread.
std::atomic<long long> live_allocations{0};

void* counted_new(std::size_t size) {
    // malloc may return null for size zero, so one byte is asked for and a zero-size new never
    // looks like running out of memory.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    live_allocations.fetch_add(1, std::memory_order_relaxed);
    return p;
}

// Deleting null frees nothing, so it must not lower the count.
void counted_delete(void* p) noexcept {
    if (!p) return;
    live_allocations.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

// These replace the global forms for the whole test program, gtest's allocations included. Every
// form routes to the same two counters, so the count pairs up.
void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
// Turns the bad_alloc of counted_new into a null return.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
// The size is ignored, since free needs none.
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_delete(p); }

namespace kalvorn {
namespace {

using testing::FunctionHook;
using testing::parse;

// Every line, the last included, gets a trailing LF.
std::string join(const std::vector<std::string_view>& ls) {
    std::string out;
    for (auto l : ls) out.append(l).append("\n");
    return out;
}

// Builds a complete document section: the kind line, the required field lines, then
// КонецДокумента.
std::vector<std::string_view> document_section(std::string_view kind_line = "СекцияДокумент=Платежное поручение") {
    std::vector<std::string_view> out = {kind_line};
    for (auto l : testing::required_document_lines) out.push_back(l);
    out.push_back("КонецДокумента");
    return out;
}

const std::vector<std::string_view> account_section = {
    "СекцияРасчСчет", "РасчСчет=40702810000000000001", "ДатаНачала=01.02.2024", "НачальныйОстаток=10.00",
    "КонецРасчСчет",
};

std::vector<std::string_view> concat(std::initializer_list<std::vector<std::string_view>> parts) {
    std::vector<std::string_view> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Every case begins with these two lines.
const std::vector<std::string_view> head = {"1CClientBankExchange", "ВерсияФормата=1.03"};
const std::vector<std::string_view> tail = {"КонецФайла"};

// Holds one failing text and the syntax detail it must produce.
struct FailureCase {
    const char* name;
    std::vector<std::string_view> lines;
    SyntaxErrorKind kind;
    std::string_view text;
    std::string_view value;
    ParserContext context;
    std::uint32_t lineno;
};

class Transition : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Transition, FailsWithItsDetail) {
    const FailureCase& c = GetParam();
    auto result = parse(join(c.lines));
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().kind, StatementErrorKind::Syntax);
    const SyntaxErrorDetail& d = result.error().detail;
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.value, c.value);
    // The context is compared, by name, only for these two kinds; for the others it is not
    // checked.
    if (c.kind == SyntaxErrorKind::UnexpectedSection || c.kind == SyntaxErrorKind::MissingField) {
        EXPECT_EQ(context_name(d.context), context_name(c.context));
    }
    EXPECT_EQ(d.lineno, c.lineno);
}

using K = SyntaxErrorKind;
using C = ParserContext;

INSTANTIATE_TEST_SUITE_P(
    Cases, Transition,
    ::testing::Values(
        FailureCase{"second_exchange_in_header", concat({head, {"1CClientBankExchange"}}), K::UnexpectedSection,
                    "1CClientBankExchange", "", C::Header, 3},
        FailureCase{"file_end_after_header", concat({head, tail}), K::UnexpectedSection, "КонецФайла", "",
                    C::Header, 3},
        FailureCase{"account_end_in_header", concat({head, {"КонецРасчСчет"}}), K::UnexpectedSection,
                    "КонецРасчСчет", "", C::Header, 3},
        FailureCase{"attribute_between_sections", concat({head, account_section, {"Ключ = значение"}}),
                    K::UnexpectedAttribute, "Ключ", "значение", C::Init, 8},
        FailureCase{"attribute_after_file_end", concat({head, account_section, tail, {"", "a=b=c"}}),
                    K::UnexpectedAttribute, "a", "b=c", C::Init, 10},
        FailureCase{"keyword_after_file_end", concat({head, account_section, tail, {"СекцияРасчСчет"}}),
                    K::UnexpectedSection, "СекцияРасчСчет", "", C::Finished, 9},
        FailureCase{"document_begin_in_account",
                    concat({head, {"СекцияРасчСчет", "СекцияДокумент = Платежное поручение"}}),
                    K::UnexpectedSection, "СекцияДокумент=Платежное поручение", "", C::Account, 4},
        FailureCase{"empty_document_begin_in_account", concat({head, {"СекцияРасчСчет", "СекцияДокумент="}}),
                    K::UnexpectedSection, "СекцияДокумент=", "", C::Account, 4},
        FailureCase{"document_end_in_account", concat({head, {"СекцияРасчСчет", "КонецДокумента"}}),
                    K::UnexpectedSection, "КонецДокумента", "", C::Account, 4},
        FailureCase{"account_end_in_document", concat({head, {"СекцияДокумент=x", "КонецРасчСчет"}}),
                    K::UnexpectedSection, "КонецРасчСчет", "", C::Document, 4},
        FailureCase{"document_begin_in_document", concat({head, {"СекцияДокумент=x", "СекцияДокумент=y"}}),
                    K::UnexpectedSection, "СекцияДокумент=y", "", C::Document, 4},
        FailureCase{"exchange_in_document", concat({head, {"СекцияДокумент=x", "1CClientBankExchange"}}),
                    K::UnexpectedSection, "1CClientBankExchange", "", C::Document, 4},
        FailureCase{"file_end_in_account", concat({head, {"СекцияРасчСчет", "КонецФайла"}}), K::UnexpectedSection,
                    "КонецФайла", "", C::Account, 4},
        FailureCase{"document_end_between_sections", concat({head, account_section, {"КонецДокумента"}}),
                    K::UnexpectedSection, "КонецДокумента", "", C::ReadNextSection, 8},
        FailureCase{"exchange_between_sections", concat({head, account_section, {"1CClientBankExchange"}}),
                    K::UnexpectedSection, "1CClientBankExchange", "", C::ReadNextSection, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// The text runs out after the header, after a whole section with no КонецФайла, and inside an open
// account section. Each case is unfinished rather than a syntax error.
TEST(Machine, TextEndingBeforeFileEndIsUnfinished) {
    for (const auto& lines : {head, concat({head, account_section}), concat({head, document_section()}),
                              concat({head, {"СекцияРасчСчет"}})}) {
        auto result = parse(join(lines));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, StatementErrorKind::Unfinished);
    }
}

// Blank lines after КонецФайла are passed over, while any other line there fails, as the cases
// above show.
TEST(Machine, BlankLinesAfterFileEndAreSkipped) {
    auto result = parse(join(concat({head, account_section, tail, {"", " \t", ""}})));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->accounts.size(), 1u);
}

// A=3 takes the place of the first A, and "=e" is kept under the empty key.
TEST(Machine, RepeatedHeaderKeyKeepsFirstPlaceAndLastValue) {
    auto result = parse(join(concat({{"1CClientBankExchange", "A=1", "B=2", "A=3", "=e"}, account_section, tail})));
    ASSERT_TRUE(result);
    std::vector<std::pair<std::string, std::string>> header(result->header.begin(), result->header.end());
    const std::vector<std::pair<std::string, std::string>> want = {{"A", "3"}, {"B", "2"}, {"", "e"}};
    EXPECT_EQ(header, want);
}

TEST(Machine, UpsertKeepsFirstPlaceAndLastValue) {
    AttrList attrs;
    // The repeats of a and b take their last values in their first places, and the empty key acts
    // as an ordinary key.
    for (auto [k, v] : {std::pair{"a", "1"}, {"b", "2"}, {"a", "3"}, {"", "4"}, {"b", "5"}}) attrs.upsert_attr(k, v);
    const std::vector<AttrList::Pair> want = {{"a", "3"}, {"b", "5"}, {"", "4"}};
    EXPECT_EQ(std::vector<AttrList::Pair>(attrs.begin(), attrs.end()), want);

    // Past the initial room of 32 pairs.
    std::vector<std::string> keys;
    // A hundred keys, k0 to k99, force the list to grow. Afterwards k0 must still be found at the
    // front, and k99 must still be last.
    for (int i = 0; i < 100; ++i) keys.push_back(std::string(1, 'k').append(std::to_string(i)));
    AttrList many;
    for (const auto& k : keys) many.upsert_attr(k, "x");
    many.upsert_attr("k0", "y");
    ASSERT_EQ(many.size(), 100u);
    EXPECT_EQ(many.pairs()[0].second, "y");
    EXPECT_EQ(many.pairs()[99].first, "k99");
}

TEST(Machine, UpsertAgreesWithALinearSearchOverManyKeys) {
    // Keys of one length that differ in a middle byte, the empty key, and
    // enough of them that the list grows many times; repeats all along.
    std::vector<std::string> pool;
    // 7 and 3000 share no factor, so i * 7 % 3000 visits 0 to 2999 once each and all 3000 keys
    // differ. Adding 100000 keeps every number six digits long.
    for (int i = 0; i < 3000; ++i) pool.push_back("Ключ" + std::to_string(100000 + i * 7 % 3000));
    pool.push_back("");
    AttrList attrs;
    for (int section = 0; section < 2; ++section) {  // the second one reuses the cleared list
        std::vector<AttrList::Pair> want;
        std::vector<std::string> values;
        // Keys and values are views into these strings. Reserving room for all 20000 keeps the
        // strings in place while their views are held.
        values.reserve(20000);
        std::uint32_t r = 12345u + static_cast<std::uint32_t>(section);
        for (int n = 0; n < 20000; ++n) {
            // A linear congruential step wraps mod 2^32, and the shift drops its low bits, which
            // cycle quickly. Section 0 draws from all 3001 keys, section 1 from the first 40, so
            // repeats are dense there.
            r = r * 1103515245u + 12345u;
            const std::string_view key = pool[(r >> 8) % (section == 0 ? pool.size() : 40)];
            values.push_back(std::to_string(n));
            const std::string_view value = values.back();
            attrs.upsert_attr(key, value);
            // The oracle: a plain search that updates a known key in place or appends a new one.
            const auto known = std::find_if(want.begin(), want.end(), [&](const auto& p) { return p.first == key; });
            if (known != want.end()) known->second = value;
            else want.emplace_back(key, value);
        }
        EXPECT_EQ(std::vector<AttrList::Pair>(attrs.begin(), attrs.end()), want);
        // Clearing must leave nothing behind for the second section, whose expected list starts
        // empty.
        attrs.clear();
        EXPECT_EQ(attrs.size(), 0u);
    }
}

TEST(Machine, TellsWhenNoLineIsLookedAtAnyMore) {
    // After each line outside a section, and when a section closes; never
    // while a section holds views into its lines.
    int released = 0;
    ParserState state;
    // The callback receives the paired pointer, here the counter, and adds one per call.
    state.lines_released = {[](void* n) { ++*static_cast<int*>(n); }, &released};
    // Each number is the count after that line. Header lines release one each, a section's opening
    // and inner lines release none, its closing line releases one, and КонецФайла releases one. So
    // the document holds the count at 2 until КонецДокумента makes it 3.
    const std::vector<std::pair<std::string_view, int>> lines = {
        {"1CClientBankExchange", 1}, {"A=1", 2},        {"СекцияДокумент=x", 2}, {"Номер=1", 2},
        {"КонецДокумента", 3},       {"СекцияРасчСчет", 3}, {"РасчСчет=1", 3},   {"ДатаНачала=01.01.2024", 3},
        {"НачальныйОстаток=1", 3},   {"КонецРасчСчет", 4},  {"КонецФайла", 5},
    };
    std::uint32_t lineno = 0;
    for (const auto& [line, want] : lines) {
        // Each line, fed with its number, must be taken without a failure.
        ASSERT_FALSE(parser_line(state, line, ++lineno, {}, true)) << line;
        EXPECT_EQ(released, want) << line;
    }
    // The document lacks its fields, so it gives a warning rather than a failure.
    auto statement = parser_end(std::move(state));
    ASSERT_TRUE(statement);
    EXPECT_EQ(statement->warnings.size(), 1u);  // the document lacks its fields
    EXPECT_EQ(statement->accounts.size(), 1u);
}

TEST(Machine, Windows1251LinesLastAsLongAsTheMachineLooksAtThem) {
    // Enough sections that the decoded lines fill many blocks; each
    // section's texts must be those of its own lines.
    std::string text = "1CClientBankExchange\nВерсияФормата=1.03\nОтправитель=Бухгалтерия\n";
    // Purposes grow by one letter per section, up to 96, so decoded lines vary in length. Account
    // numbers end in the section number, so all 400 differ.
    for (int i = 0; i < 400; ++i) {
        const std::string n = std::to_string(i);
        text += "СекцияДокумент=Платежное поручение " + n + "\n";
        for (auto l : testing::required_document_lines) text.append(l).append("\n");
        std::string purpose = "Оплата ";
        for (int k = 0; k < i % 97; ++k) purpose += "ж";
        text += "Номер=" + n + "\nНазначениеПлатежа=" + purpose + "\nКонецДокумента\n\n";
        text += "СекцияРасчСчет\nРасчСчет=4070281000000000" + n + "\nДатаНачала=01.02.2024\nНачальныйОстаток=" + n +
                ".00\nКонецРасчСчет\n";
    }
    text += "КонецФайла\n";
    std::vector<std::string> log;
    FunctionHook hook("keep", log, testing::keep);
    // The parse runs once without hooks and once with the keep hook, so both paths must keep
    // decoded lines alive.
    for (std::vector<HookFn*> hooks : {std::vector<HookFn*>{}, std::vector<HookFn*>{&hook}}) {
        auto utf8 = parse(text, hooks);
        // to_cp1251 re-encodes the same text, and both parses must agree.
        auto decoded = parse(testing::to_cp1251(text), hooks);
        ASSERT_TRUE(utf8);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(utf8->documents.size(), 400u);
        EXPECT_EQ(utf8->documents[399].text(DocumentField::doc_type), "Платежное поручение 399");
        EXPECT_TRUE(utf8->documents == decoded->documents);
        EXPECT_TRUE(std::equal(utf8->header.begin(), utf8->header.end(), decoded->header.begin(),
                               decoded->header.end()));
        ASSERT_EQ(decoded->accounts.size(), 400u);
        // Accounts are compared by key and intervals only.
        EXPECT_TRUE(std::equal(utf8->accounts.begin(), utf8->accounts.end(), decoded->accounts.begin(),
                               decoded->accounts.end(), [](const auto& a, const auto& b) {
                                   return a.first == b.first && a.second.intervals == b.second.intervals;
                               }));
    }
}

// Hooks run per section in the order given. The repeated РасчСчет takes its last value in its
// first place. The insert replaces НачальныйОстаток where it stands, so second sees 20.00 at index
// 2 and the account uses it. By the document, the account is already in the statement.
TEST(Hooks, SeeTheSectionInLineOrderAndThePreviousSections) {
    std::vector<std::string> log;
    std::vector<std::vector<std::pair<std::string, std::string>>> seen;
    std::vector<std::size_t> accounts_so_far;
    FunctionHook first("first", log, [&](SectionType, StringMap& attrs, const Statement& so_far) {
        seen.emplace_back(attrs.begin(), attrs.end());
        accounts_so_far.push_back(so_far.accounts.size());
        attrs.insert("НачальныйОстаток", "20.00");  // replaced in place
        return HookOutcome::proceed();
    });
    FunctionHook second("second", log, [&](SectionType, StringMap& attrs, const Statement&) {
        seen.emplace_back(attrs.begin(), attrs.end());
        return HookOutcome::proceed();
    });
    auto result = parse(join(concat({head,
                                      {"СекцияРасчСчет", "РасчСчет=1", "ДатаНачала=01.02.2024",
                                       "НачальныйОстаток=10.00", "РасчСчет=2", "КонецРасчСчет"},
                                      document_section(), tail})),
                        {&first, &second});
    ASSERT_TRUE(result);
    EXPECT_EQ(log, (std::vector<std::string>{"first:account", "second:account", "first:document",
                                             "second:document"}));
    const std::vector<std::pair<std::string, std::string>> account_attrs = {
        {"РасчСчет", "2"}, {"ДатаНачала", "01.02.2024"}, {"НачальныйОстаток", "10.00"}};
    EXPECT_EQ(seen[0], account_attrs);
    EXPECT_EQ(seen[1][2].second, "20.00");
    EXPECT_EQ(accounts_so_far, (std::vector<std::size_t>{0, 1}));
    // The trailing document-kind pair is not shown to hooks.
    EXPECT_EQ(seen[2].size(), std::size(testing::required_document_lines));
    // The account is keyed by its last РасчСчет value, 2.
    ASSERT_NE(result->accounts.find("2"), nullptr);
    EXPECT_EQ(decimal_text(result->accounts.find("2")->intervals[0].start_amount), "20.00");
}

// Skip drops the document and stops later hooks for that section only; the account still passes
// both hooks.
TEST(Hooks, SkipRecordsAWarningAndStopsTheLaterHooks) {
    std::vector<std::string> log;
    FunctionHook skipper("skip", log, [](SectionType type, StringMap&, const Statement&) {
        return type == SectionType::Document ? HookOutcome::skip("пропущено") : HookOutcome::proceed();
    });
    FunctionHook later("later", log, testing::keep);
    const auto lines = concat({head, document_section(), account_section, tail});
    auto result = parse(join(lines), {&skipper, &later});
    ASSERT_TRUE(result);
    EXPECT_EQ(log, (std::vector<std::string>{"skip:document", "skip:account", "later:account"}));
    EXPECT_TRUE(result->documents.empty());
    ASSERT_EQ(result->warnings.size(), 1u);
    // The warning carries the section's closing line, as hook errors below do.
    EXPECT_EQ(result->warnings[0].lineno, 16u);
    EXPECT_EQ(result->warnings[0].message, "пропущено");
    EXPECT_EQ(result->accounts.size(), 1u);
}

TEST(Hooks, ErrorFailsTheParseAtTheEndLine) {
    std::vector<std::string> log;
    FunctionHook failing("fail", log, [](SectionType, StringMap&, const Statement&) {
        return HookOutcome::error("ValueError: нет");
    });
    FunctionHook later("later", log, testing::keep);
    auto result = parse(join(concat({head, account_section, tail})), {&failing, &later});
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().kind, StatementErrorKind::Syntax);
    EXPECT_EQ(result.error().detail.kind, SyntaxErrorKind::HookError);
    EXPECT_EQ(result.error().detail.text, "ValueError: нет");
    EXPECT_EQ(result.error().detail.lineno, 7u);
    EXPECT_EQ(log, std::vector<std::string>{"fail:account"});
}

// Readers see the map after the hooks. Without РасчСчет the account fails as missing it at its
// closing line. The inserted number is kept untrimmed, and the date is still accepted despite its
// leading space.
TEST(Hooks, RewrittenSectionsReachTheReaders) {
    std::vector<std::string> log;
    FunctionHook rewrite("rewrite", log, [](SectionType type, StringMap& attrs, const Statement&) {
        if (type == SectionType::Account) {
            attrs.remove("РасчСчет");
        } else {
            attrs.insert("Номер", " 7 ");
            attrs.insert("ДатаСписано", " 02.02.2024");
        }
        return HookOutcome::proceed();
    });
    auto docs = parse(join(concat({head, document_section(), tail})), {&rewrite});
    ASSERT_TRUE(docs);
    ASSERT_EQ(docs->documents.size(), 1u);
    EXPECT_EQ(docs->documents[0].text(DocumentField::doc_number), " 7 ");  // untrimmed
    ASSERT_TRUE(docs->documents[0].outcome_date);
    EXPECT_EQ(iso_date_text(*docs->documents[0].outcome_date), "2024-02-02");

    auto accounts = parse(join(concat({head, account_section, tail})), {&rewrite});
    ASSERT_FALSE(accounts);
    EXPECT_EQ(accounts.error().detail.kind, SyntaxErrorKind::MissingField);
    EXPECT_EQ(accounts.error().detail.text, "РасчСчет");
    EXPECT_EQ(accounts.error().detail.context, ParserContext::Account);
    EXPECT_EQ(accounts.error().detail.lineno, 7u);
}

// The section pairs as the lines give them (the first and last line being
// the section's keywords).
std::vector<std::pair<std::string, std::string>> pairs_of(const std::vector<std::string>& section) {
    // Splits each inner line at its first "=". Without one, both parts would be the whole line,
    // since npos + 1 wraps to 0.
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 1; i + 1 < section.size(); ++i) {
        const std::size_t eq = section[i].find('=');
        out.emplace_back(section[i].substr(0, eq), section[i].substr(eq + 1));
    }
    return out;
}

TEST(Hooks, EverySectionsMapHoldsItsOwnPairsOnly) {
    // One section's map texts are reused for the next: short after long,
    // long after short, more pairs than are kept for reuse, texts too long
    // to keep, and texts that a hook put in.
    std::vector<std::string> many = {"СекцияРасчСчет", "РасчСчет=40702810000000000009", "ДатаНачала=01.02.2024",
                                     "НачальныйОстаток=0"};
    // Ключ0 to Ключ299 carry i % 40 letters each, so text lengths cycle from empty to 39.
    for (int i = 0; i < 300; ++i) many.push_back("Ключ" + std::to_string(i) + "=" + std::string(i % 40, 'z'));
    many.push_back("КонецРасчСчет");
    // Replaces the first and fourth required lines with the given number and purpose, so text
    // lengths change from one document to the next.
    const auto document_with = [](std::string number, std::string purpose) {
        std::vector<std::string> out = {"СекцияДокумент=Платежное поручение"};
        for (auto l : testing::required_document_lines) out.emplace_back(l);
        out[1] = "Номер=" + number;
        out[4] = "НазначениеПлатежа=" + purpose;
        out.push_back("КонецДокумента");
        return out;
    };
    const std::vector<std::vector<std::string>> sections = {
        {account_section.begin(), account_section.end()},
        document_with("1", std::string(5000, 'x')),
        document_with("22", "к"),
        many,
        document_with("333", std::string(100, 'y')),
        {"СекцияРасчСчет", "РасчСчет=1", "ДатаНачала=01.03.2024", "НачальныйОстаток=1", "КонецРасчСчет"},
        document_with("4444", ""),
    };
    std::string text = "1CClientBankExchange\nВерсияФормата=1.03\n";
    for (const auto& section : sections)
        for (const auto& line : section) text.append(line).append("\n");
    text += "КонецФайла\n";

    std::vector<std::string> log;
    using Seen = std::vector<std::vector<std::pair<std::string, std::string>>>;
    Seen first_saw, second_saw;
    int number = 0;
    // first adds a pair 7 letters longer in each section. second must see it, and the next
    // section's first must not.
    FunctionHook first("first", log, [&](SectionType, StringMap& attrs, const Statement&) {
        first_saw.emplace_back(attrs.begin(), attrs.end());
        attrs.insert("Добавлен", std::string(static_cast<std::size_t>(++number) * 7, 'd'));
        return HookOutcome::proceed();
    });
    FunctionHook second("second", log, [&](SectionType, StringMap& attrs, const Statement&) {
        second_saw.emplace_back(attrs.begin(), attrs.end());
        return HookOutcome::proceed();
    });
    auto result = parse(text, {&first, &second});
    ASSERT_TRUE(result);

    // first sees exactly the section's lines, kind line excluded. second also sees the added pair
    // of 7 * (i + 1) letters.
    Seen want_first, want_second;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        want_first.push_back(pairs_of(sections[i]));
        want_second.push_back(want_first.back());
        want_second.back().emplace_back("Добавлен", std::string((i + 1) * 7, 'd'));
    }
    EXPECT_EQ(first_saw, want_first);
    EXPECT_EQ(second_saw, want_second);
    // Four document sections and three account sections, each with its own number.
    ASSERT_EQ(result->documents.size(), 4u);
    EXPECT_EQ(result->documents[0].text(DocumentField::purpose), std::string(5000, 'x'));
    EXPECT_EQ(result->documents[1].text(DocumentField::purpose), "к");
    EXPECT_EQ(result->documents[3].text(DocumentField::doc_number), "4444");
    EXPECT_EQ(result->accounts.size(), 3u);
}

// The hook throws at the account section, after two documents and a warning are built. The
// exception must reach the caller, and the parse must free everything it allocated.
TEST(Hooks, AThrowingHookLeavesNothingBehind) {
    std::vector<std::string> log;
    FunctionHook thrower("throw", log, [](SectionType type, StringMap& attrs, const Statement&) -> HookOutcome {
        if (type == SectionType::Account) throw InternalError("boom");
        attrs.insert("Добавлен", std::string(100, 'd'));
        return HookOutcome::proceed();
    });
    // The throw comes after a header, a document and a warning were built
    // and while a section's map is held.
    std::vector<std::string_view> document = document_section();
    // Inserted before КонецДокумента, this line gives the second document its warning.
    document.insert(document.end() - 1, "Сумма=нет");
    const std::string text = join(concat({head, document_section(), document, account_section, tail}));
    {
        FunctionHook keep("keep", log, testing::keep);
        // A normal run first shows the text parses and yields that warning.
        auto result = parse(text, {&keep});
        ASSERT_TRUE(result);
        ASSERT_EQ(result->warnings.size(), 1u);
        log.clear();
    }
    // The log's own strings are emptied after each parse: they are the
    // test's, not the parse's (they outgrow the small-string room of some
    // standard libraries).
    const auto parse_and_catch = [&] {
        bool thrown = false;
        try {
            auto result = parse(text, {&thrower});
            ADD_FAILURE() << "the parse returned";
        } catch (const InternalError& e) {
            thrown = std::string_view(e.what()) == "boom";
        }
        // The hook ran for both documents and then for the account.
        EXPECT_EQ(log.size(), 3u);
        log.clear();
        return thrown;
    };
    ASSERT_TRUE(parse_and_catch());  // first use of anything made once
    // Measured after a first run, so any allocation the unwinding leaves shows as a difference.
    const long long before = live_allocations.load();
    ASSERT_TRUE(parse_and_catch());
    EXPECT_EQ(live_allocations.load(), before);
}

}  // namespace
}  // namespace kalvorn
