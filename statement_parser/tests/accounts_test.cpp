// Account sections: reading the interval, its failures, and the ordering
// and de-duplication of an account's intervals.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "parser/sections.h"
#include "test_support.h"

namespace kalvorn {
namespace {

std::string statement(const std::vector<std::vector<std::string_view>>& sections) {
    std::string out = "1CClientBankExchange\nВерсияФормата=1.03\n";
    for (const auto& s : sections) {
        out += "СекцияРасчСчет\n";
        for (auto l : s) out.append(l).append("\n");
        out += "КонецРасчСчет\n";
    }
    return out + "КонецФайла\n";
}

struct AccountFailure {
    const char* name;
    std::vector<std::string_view> lines;
    SyntaxErrorKind kind;
    std::string_view text;
};

class AccountSectionFailure : public ::testing::TestWithParam<AccountFailure> {};

TEST_P(AccountSectionFailure, FailsAtTheEndLine) {
    const AccountFailure& c = GetParam();
    auto result = testing::parse(statement({c.lines}));
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().kind, StatementErrorKind::Syntax);
    EXPECT_EQ(result.error().detail.kind, c.kind);
    EXPECT_EQ(result.error().detail.text, c.text);
    EXPECT_EQ(result.error().detail.lineno, 4 + c.lines.size());
    if (c.kind == SyntaxErrorKind::MissingField) {
        EXPECT_EQ(result.error().detail.context, ParserContext::Account);
    }
}

using K = SyntaxErrorKind;

INSTANTIATE_TEST_SUITE_P(
    Cases, AccountSectionFailure,
    ::testing::Values(
        AccountFailure{"empty", {}, K::AccountParseError, "missing field `ДатаНачала`"},
        AccountFailure{"no_start_date_nor_number", {"НачальныйОстаток=1"}, K::AccountParseError,
                       "missing field `ДатаНачала`"},
        AccountFailure{"no_start_amount", {"РасчСчет=1", "ДатаНачала=01.01.2024"}, K::AccountParseError,
                       "missing field `НачальныйОстаток`"},
        AccountFailure{"no_number", {"ДатаНачала=01.01.2024", "НачальныйОстаток=1"}, K::MissingField, "РасчСчет"},
        AccountFailure{"number_in_lower_case", {"расчсчет=1", "ДатаНачала=01.01.2024", "НачальныйОстаток=1"},
                       K::MissingField, "РасчСчет"},
        AccountFailure{"empty_start_date", {"РасчСчет=1", "ДатаНачала=", "НачальныйОстаток=1"}, K::AccountParseError,
                       "empty string is not a valid date"},
        AccountFailure{"bad_start_date", {"РасчСчет=1", "ДатаНачала=31.04.2024", "НачальныйОстаток=1"},
                       K::AccountParseError, "input is out of range"},
        AccountFailure{"empty_optional_amount",
                       {"РасчСчет=1", "ДатаНачала=01.01.2024", "НачальныйОстаток=1", "ВсегоСписано="},
                       K::AccountParseError,
                       "invalid value: string \"\", expected a Decimal type representing a fixed-point number"},
        AccountFailure{"first_conversion_failure_wins",
                       {"РасчСчет=1", "ДатаКонца=x", "ДатаНачала=", "НачальныйОстаток=1"}, K::AccountParseError,
                       "input contains invalid characters"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AccountSection, OptionalFieldsAbsentUnlessGiven) {
    auto result = testing::parse(statement({{"РасчСчет=1", "ДатаНачала=31.01.2024", "НачальныйОстаток=0.00",
                                             "ДатаКонца=", "Прочее=ignored", "ДатаНачала=01.02.2024"}}));
    ASSERT_TRUE(result);
    const Interval& i = result->accounts.find("1")->intervals.at(0);
    EXPECT_EQ(iso_date_text(i.date_start), "2024-02-01");  // the later line wins
    EXPECT_FALSE(i.date_end);
    EXPECT_FALSE(i.total_income);
    EXPECT_FALSE(i.total_expense);
    EXPECT_FALSE(i.end_amount);
    EXPECT_EQ(decimal_text(i.start_amount), "0.00");
}

TEST(AccountSection, IntervalsSortedByStartDateAndDeduplicatedByValue) {
    auto result = testing::parse(statement({
        {"РасчСчет=A", "ДатаНачала=10.01.2024", "ДатаКонца=11.01.2024", "НачальныйОстаток=100.0"},
        {"РасчСчет=B", "ДатаНачала=01.01.2024", "НачальныйОстаток=1"},
        {"РасчСчет=A", "ДатаНачала=10.01.2024", "ДатаКонца=12.01.2024", "НачальныйОстаток=1"},
        {"РасчСчет=A", "ДатаНачала=10.01.2024", "ДатаКонца=11.01.2024", "НачальныйОстаток=100.00"},  // repeat
        {"РасчСчет=A", "ДатаНачала=05.01.2024", "НачальныйОстаток=5"},
        {"РасчСчет=", "ДатаНачала=05.01.2024", "НачальныйОстаток=5"},
        {"РасчСчет=A", "ДатаНачала=05.01.2024", "НачальныйОстаток=5", "ВсегоПоступило=0"},  // not a repeat
        {"РасчСчет=A", "ДатаНачала=20.01.2024", "НачальныйОстаток=5"},
    }));
    ASSERT_TRUE(result);
    std::vector<std::string> order;
    for (const auto& [number, account] : result->accounts) {
        EXPECT_EQ(number, account.number);
        order.push_back(number);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", ""}));

    std::vector<std::string> got;
    for (const Interval& i : result->accounts.find("A")->intervals) {
        got.push_back(iso_date_text(i.date_start) + "/" + (i.date_end ? iso_date_text(*i.date_end) : "-") + "/" +
                      decimal_text(i.start_amount) + "/" + (i.total_income ? decimal_text(*i.total_income) : "-"));
    }
    EXPECT_EQ(got, (std::vector<std::string>{
                       "2024-01-05/-/5/-",
                       "2024-01-05/-/5/0",
                       "2024-01-10/2024-01-11/100.0/-",
                       "2024-01-10/2024-01-12/1/-",
                       "2024-01-20/-/5/-",
                   }));
}

// Two sections of one account: the second repeats the first but for one
// line, which it changes, or drops when `value` is empty.
struct RepeatCase {
    const char* name;
    std::string_view key;
    std::optional<std::string_view> value;
    std::size_t intervals;
};

class IntervalRepeat : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(IntervalRepeat, KeptUnlessEqualInEveryFieldByValue) {
    const RepeatCase& c = GetParam();
    const std::vector<std::pair<std::string_view, std::string_view>> base = {
        {"ДатаНачала", "10.01.2024"}, {"ДатаКонца", "11.01.2024"}, {"ВсегоПоступило", "1.5"},
        {"ВсегоСписано", "2.5"},      {"НачальныйОстаток", "100.0"}, {"КонечныйОстаток", "0"},
    };
    std::vector<std::string> first = {"РасчСчет=A"}, second = {"РасчСчет=A"};
    for (const auto& [key, value] : base) {
        first.push_back(std::string(key) + "=" + std::string(value));
        if (key != c.key) second.push_back(first.back());
        else if (c.value) second.push_back(std::string(key) + "=" + std::string(*c.value));
    }
    const std::vector<std::string_view> a(first.begin(), first.end()), b(second.begin(), second.end());
    auto result = testing::parse(statement({a, b}));
    ASSERT_TRUE(result);
    const auto& intervals = result->accounts.find("A")->intervals;
    ASSERT_EQ(intervals.size(), c.intervals);
    // The interval held first stays as it was read.
    const Interval& held = intervals[c.key == "ДатаНачала" && c.intervals == 2 ? 1 : 0];
    EXPECT_EQ(decimal_text(held.start_amount), "100.0");
    EXPECT_EQ(decimal_text(*held.end_amount), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntervalRepeat,
    ::testing::Values(RepeatCase{"date_start", "ДатаНачала", "09.01.2024", 2},
                      RepeatCase{"date_end", "ДатаКонца", "12.01.2024", 2},
                      RepeatCase{"date_end_absent", "ДатаКонца", std::nullopt, 2},
                      RepeatCase{"total_income", "ВсегоПоступило", "1.6", 2},
                      RepeatCase{"total_income_absent", "ВсегоПоступило", std::nullopt, 2},
                      RepeatCase{"total_expense", "ВсегоСписано", "-2.5", 2},
                      RepeatCase{"total_expense_absent", "ВсегоСписано", std::nullopt, 2},
                      RepeatCase{"start_amount", "НачальныйОстаток", "100.01", 2},
                      RepeatCase{"end_amount", "КонечныйОстаток", "0.1", 2},
                      RepeatCase{"end_amount_absent", "КонечныйОстаток", std::nullopt, 2},
                      RepeatCase{"same_start_amount_other_scale", "НачальныйОстаток", "100.00", 1},
                      RepeatCase{"same_end_amount_other_scale", "КонечныйОстаток", "-0.000", 1},
                      RepeatCase{"same_income_other_scale", "ВсегоПоступило", "1.50", 1},
                      RepeatCase{"same_expense_other_scale", "ВсегоСписано", "25e-1", 1},
                      RepeatCase{"same_date_end_other_form", "ДатаКонца", "11.1.2024", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AccountSection, FieldIds) {
    for (std::size_t i = 0; i < account_fields.size(); ++i) {
        const std::string key(account_fields[i].key);
        EXPECT_EQ(account_field_id(key), static_cast<AccountField>(i));
        EXPECT_EQ(account_field_id(key + " "), AccountField::None);
        EXPECT_EQ(account_field_id(key.substr(0, key.size() - 2)), AccountField::None);
    }
    EXPECT_EQ(account_field_id("ДатаНачала"), AccountField::DateStart);
    EXPECT_EQ(account_field_id("КонечныйОстаток"), AccountField::EndAmount);
    EXPECT_EQ(account_field_id("РасчСчет"), AccountField::None);
    EXPECT_EQ(account_field_id("Дата"), AccountField::None);  // a document key
    EXPECT_EQ(account_field_id(""), AccountField::None);
}

TEST(AccountSection, DuplicateKeyFromPairsIsReported) {
    // Only pairs built by hand can repeat a key; the readers must still say so.
    const TextPair pairs[] = {{"ДатаНачала", "01.01.2024"}, {"ДатаНачала", "02.01.2024"}};
    auto interval = read_interval(pairs);
    ASSERT_FALSE(interval);
    EXPECT_EQ(interval.error(), "duplicate field `ДатаНачала`");
}

}  // namespace
}  // namespace kalvorn
