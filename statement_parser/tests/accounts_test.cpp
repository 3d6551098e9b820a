// Account sections: reading the interval, its failures, and the ordering
// and de-duplication of an account's intervals.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include "parser/sections.h"
#include "test_support.h"

namespace kalvorn {
namespace {

// Builds a whole statement: two header lines, one СекцияРасчСчет…КонецРасчСчет section per entry
// with each line ended by a newline, then КонецФайла.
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
    // Only the missing account number is checked for the account context.
    if (c.kind == SyntaxErrorKind::MissingField) {
        EXPECT_EQ(result.error().detail.context, ParserContext::Account);
    }
}

using K = SyntaxErrorKind;

// The cases show that the interval's own fields are checked before the number. Only with a start
// date and an amount does a missing РасчСчет become MissingField. Keys match case-sensitively. The
// bad ДатаКонца line, which comes first, decides the error over the empty ДатаНачала after it.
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

// In parsed text, a repeated key takes its later value; only hand-built pairs report a repeat, as
// tested below. An empty ДатаКонца leaves the end date absent, and unknown keys are skipped.
TEST(AccountSection, OptionalFieldsAbsentUnlessGiven) {
    auto result = testing::parse(statement({{"РасчСчет=1", "ДатаНачала=31.01.2024", "НачальныйОстаток=0.00",
                                             "ДатаКонца=", "Прочее=ignored", "ДатаНачала=01.02.2024"}}));
    ASSERT_TRUE(result);
    const auto& intervals = result->accounts.find("1")->intervals;
    ASSERT_EQ(intervals.size(), 1u);
    const Interval& i = intervals[0];
    EXPECT_EQ(iso_date_text(i.date_start), "2024-02-01");  // the later line wins
    EXPECT_FALSE(i.date_end);
    EXPECT_FALSE(i.total_income);
    EXPECT_FALSE(i.total_expense);
    EXPECT_FALSE(i.end_amount);
    EXPECT_EQ(decimal_text(i.start_amount), "0.00");
}

// Eight sections: a repeat by value (100.00 against 100.0), an account with an empty number, and
// an interval that differs from an earlier one only by a present zero income.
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
    // Accounts come out in order of first appearance, and the empty number is an account of its
    // own.
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", ""}));

    std::vector<std::string> got;
    for (const Interval& i : result->accounts.find("A")->intervals) {
        got.push_back(iso_date_text(i.date_start) + "/" + (i.date_end ? iso_date_text(*i.date_end) : "-") + "/" +
                      decimal_text(i.start_amount) + "/" + (i.total_income ? decimal_text(*i.total_income) : "-"));
    }
    // "100.0" survives as the first-filed form. The two 2024-01-10 intervals stay in arrival
    // order, not end-date order. A present income of 0 is not equal to an absent one.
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
    // The number of intervals expected for account A after both sections.
    std::size_t intervals;
};

class IntervalRepeat : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(IntervalRepeat, KeptUnlessEqualInEveryFieldByValue) {
    const RepeatCase& c = GetParam();
    const std::vector<std::pair<std::string_view, std::string_view>> base = {
        {"ДатаНачала", "10.01.2024"}, {"ДатаКонца", "11.01.2024"}, {"ВсегоПоступило", "1.5"},
        {"ВсегоСписано", "2.5"},      {"НачальныйОстаток", "100.0"}, {"КонечныйОстаток", "0"},
    };
    // `second` copies every line of `first` except the one for `c.key`, which it replaces or
    // leaves out.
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

// The last five cases differ only in form, so they compare equal by value and the repeat is
// dropped: 100.0 = 100.00, 0 = -0.000, 2.5 = 25e-1, and 11.1.2024 is the same date as 11.01.2024.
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
    // The table's index matches the enum. A trailing space or two bytes cut off the end must give
    // None, so lookups match whole keys only.
    for (std::size_t i = 0; i < account_fields.size(); ++i) {
        const std::string key(account_fields[i].key);
        EXPECT_EQ(account_field_id(key), static_cast<AccountField>(i));
        EXPECT_EQ(account_field_id(key + " "), AccountField::None);
        EXPECT_EQ(account_field_id(key.substr(0, key.size() - 2)), AccountField::None);
    }
    EXPECT_EQ(account_field_id("ДатаНачала"), AccountField::DateStart);
    EXPECT_EQ(account_field_id("КонечныйОстаток"), AccountField::EndAmount);
    // РасчСчет is read apart from the interval fields, so it has no id here.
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

// ---- filing many intervals, against the rule as worded ----------------------

bool model_same_amount(const std::optional<Decimal>& a, const std::optional<Decimal>& b) {
    // An absent amount equals only an absent one. Present amounts compare by value, so scale is
    // ignored.
    if (!a || !b) return !a && !b;
    return decimal_cmp(*a, *b) == 0;
}

// Files `in` the way the rule words it: p is the lower bound of its start
// date, found by bisection; the run of equal start dates from p is scanned
// for an interval equal in the five other fields (amounts by value, absent
// equal only to absent), which drops `in`; else `in` goes right after the run.
void model_file(std::vector<Interval>& list, const Interval& in) {
    // Lower-bound bisection: `lo` ends at the first start date not below `in`'s. For example, with
    // starts [01, 03, 03, 05] and `in` at 03, `lo` is 1.
    std::size_t lo = 0, hi = list.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (list[mid].date_start < in.date_start) lo = mid + 1;
        else hi = mid;
    }
    std::size_t q = lo;
    // Scans the run of equal start dates. If nothing matches, `q` ends just past the run, so
    // intervals with equal starts keep arrival order.
    for (; q < list.size() && list[q].date_start == in.date_start; ++q) {
        const Interval& held = list[q];
        if (held.date_end == in.date_end && model_same_amount(held.total_income, in.total_income) &&
            model_same_amount(held.total_expense, in.total_expense) &&
            decimal_cmp(held.start_amount, in.start_amount) == 0 &&
            model_same_amount(held.end_amount, in.end_amount))
            return;
    }
    // No equal interval was found, so `in` goes right after its run. In the example above, that is
    // index 3.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(q), in);
}

// Texts of few distinct values, most of them in several scales, so that
// random intervals repeat often, by value or by representation.
constexpr std::string_view amount_texts[] = {"0", "0.000", "-0.0", "1", "1.0", "1.00", "2.5", "2.50", "-2.5", "7"};
// "3.1.2024" is another form of "03.01.2024". Callers draw from a prefix of this pool, so fewer
// `dates` means fewer distinct start dates.
constexpr std::string_view date_texts[] = {"03.01.2024", "01.01.2024", "02.01.2024", "3.1.2024"};

// A random interval drawn from the pools above, as the lines of its
// section and as the interval those lines give.
struct Drawn {
    std::vector<std::string> lines;
    Interval interval;
};

class Draw {
public:
    explicit Draw(std::uint32_t seed) : rng_(seed) {}

    // The lines come in the same order as the interval's fields. The end date is drawn only from
    // the first two date texts and is absent one time in four.
    Drawn operator()(std::size_t dates) {
        Drawn d;
        d.interval.date_start = date(d.lines, "ДатаНачала", dates).value();
        d.interval.date_end = pick(4) == 0 ? std::nullopt : date(d.lines, "ДатаКонца", 2);
        d.interval.total_income = optional_amount(d.lines, "ВсегоПоступило");
        d.interval.total_expense = optional_amount(d.lines, "ВсегоСписано");
        d.interval.start_amount = amount(d.lines, "НачальныйОстаток");
        d.interval.end_amount = optional_amount(d.lines, "КонечныйОстаток");
        return d;
    }

    // Uniform over 0..n-1, so `n` must be at least 1.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

private:
    std::optional<Date> date(std::vector<std::string>& lines, std::string_view key, std::size_t of) {
        const std::string_view text = date_texts[pick(std::min(of, std::size(date_texts)))];
        lines.push_back(std::string(key) + "=" + std::string(text));
        // Every pool text is a valid date, so `value()` always holds one.
        return parse_required_date(text).value();
    }
    Decimal amount(std::vector<std::string>& lines, std::string_view key) {
        const std::string_view text = amount_texts[pick(std::size(amount_texts))];
        lines.push_back(std::string(key) + "=" + std::string(text));
        return decimal_from_str(text).value();
    }
    std::optional<Decimal> optional_amount(std::vector<std::string>& lines, std::string_view key) {
        // Absent one time in three. Otherwise the amount is drawn and its line added.
        if (pick(3) == 0) return std::nullopt;
        return amount(lines, key);
    }

    std::mt19937 rng_;
};

// Fields are separated by spaces, with "-" for absent. `decimal_text` keeps the scale, so
// comparing texts also checks which form of a value was kept.
std::string interval_text(const Interval& i) {
    const auto amount = [](const std::optional<Decimal>& a) { return a ? decimal_text(*a) : std::string("-"); };
    return iso_date_text(i.date_start) + " " + (i.date_end ? iso_date_text(*i.date_end) : "-") + " " +
           amount(i.total_income) + " " + amount(i.total_expense) + " " + decimal_text(i.start_amount) + " " +
           amount(i.end_amount);
}

std::vector<std::string> texts(const std::vector<Interval>& list) {
    std::vector<std::string> out;
    for (const Interval& i : list) out.push_back(interval_text(i));
    return out;
}

// The same for the list type under test, so both sides produce comparable text vectors.
std::vector<std::string> texts(const IntervalList& list) {
    std::vector<std::string> out;
    for (const Interval& i : list) out.push_back(interval_text(i));
    return out;
}

// Random sequences for two accounts, read back after every interval, now
// and then, or only at the end; every list must hold what the rule gives,
// in its order, the first-filed form of each value kept.
TEST(IntervalFiling, MatchesTheRuleOverRandomSequences) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Draw draw(seed);
        // Every tenth seed files up to 400 intervals; the others file up to 40.
        const std::size_t length = 1 + draw.pick(seed % 10 == 0 ? 400 : 40);
        const std::size_t dates = 1 + draw.pick(std::size(date_texts));
        // By seed % 3, contents are read after every filing, after every seventh, or never until
        // the end (`length + 1` is never reached).
        const std::size_t read_every = std::array<std::size_t, 3>{1, 7, length + 1}[seed % 3];
        OrderedTextMap<Account> accounts;
        std::vector<Interval> model[2];
        for (std::size_t n = 1; n <= length; ++n) {
            const std::size_t a = draw.pick(2);
            const Interval in = draw(dates).interval;
            model_file(model[a], in);
            add_interval(accounts, a == 0 ? "A" : "B", in);
            const Account& account = *accounts.find(a == 0 ? "A" : "B");
            // The count is checked after every filing, even when the contents are not read.
            ASSERT_EQ(account.intervals.size(), model[a].size()) << "after " << n;
            if (n % read_every == 0) {
                ASSERT_EQ(texts(account.intervals), texts(model[a])) << "after " << n;
            }
        }
        for (std::size_t a = 0; a < 2; ++a) {
            const Account* account = accounts.find(a == 0 ? "A" : "B");
            // An account that was never filed must not exist.
            if (model[a].empty()) {
                EXPECT_EQ(account, nullptr);
                continue;
            }
            ASSERT_NE(account, nullptr);
            EXPECT_EQ(account->number, a == 0 ? "A" : "B");
            EXPECT_EQ(texts(account->intervals), texts(model[a]));
            // The list's sorted view must equal the model vector as well.
            EXPECT_TRUE(account->intervals.sorted() == model[a]);
        }
    }
}

// The same through parsing, with a hook that reads the account at every
// section's end: it sees what the sections before gave, and the result
// is what the rule gives.
TEST(IntervalFiling, HooksSeeTheIntervalsFiledSoFar) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Draw draw(seed);
        std::vector<std::vector<std::string>> sections;
        std::vector<std::vector<std::string>> expected_seen;  // before each section
        std::vector<Interval> model;
        const std::size_t dates = 1 + draw.pick(std::size(date_texts));
        // 120 sections, all for account A, each drawing a random interval.
        for (std::size_t n = 0; n < 120; ++n) {
            Drawn d = draw(dates);
            // РасчСчет=A goes at a random place among the lines, so the number may come before,
            // between or after the fields.
            d.lines.insert(d.lines.begin() + static_cast<std::ptrdiff_t>(draw.pick(d.lines.size() + 1)), "РасчСчет=A");
            sections.push_back(std::move(d.lines));
            // Recorded before the section's interval is filed. The hook runs once per account
            // section and must see only the earlier sections' intervals.
            expected_seen.push_back(texts(model));
            model_file(model, d.interval);
        }
        std::vector<std::vector<std::string>> seen;
        std::vector<std::string> log;
        testing::FunctionHook reader("reader", log, [&](SectionType, StringMap&, const Statement& so_far) {
            const Account* account = so_far.accounts.find("A");
            seen.push_back(account ? texts(account->intervals) : std::vector<std::string>{});
            return HookOutcome::proceed();
        });
        std::vector<std::vector<std::string_view>> views;
        for (const auto& s : sections) views.emplace_back(s.begin(), s.end());
        // The hook is passed in, so `seen` grows by one entry per section, in order.
        auto result = testing::parse(statement(views), {&reader});
        ASSERT_TRUE(result);
        EXPECT_EQ(seen, expected_seen);
        EXPECT_EQ(texts(result->accounts.find("A")->intervals), texts(model));
    }
}

// The list handed over as a plain vector stays usable: a later interval is
// still checked against what the vector holds.
TEST(IntervalFiling, AClearedListStartsAfresh) {
    // Builds an interval with only a start date and a start amount; every other field is absent.
    const auto interval = [](std::uint8_t day, std::string_view amount) {
        Interval i;
        i.date_start = Date{2024, 1, day};
        i.start_amount = decimal_from_str(amount).value();
        return i;
    };
    IntervalList list;
    EXPECT_TRUE(list.add(interval(2, "1.0")));
    EXPECT_TRUE(list.add(interval(1, "1.0")));
    // Same start date as the first interval, and 1.00 equals 1.0 by value, so it is refused.
    EXPECT_FALSE(list.add(interval(2, "1.00")));
    // After clearing, the earlier intervals no longer refuse anything.
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.add(interval(2, "1")));
    EXPECT_TRUE(list.add(interval(1, "1")));
    EXPECT_FALSE(list.add(interval(1, "1.000")));
    // Sorted by start date, with "1" kept as the first-filed form rather than "1.000".
    EXPECT_EQ(texts(list), (std::vector<std::string>{"2024-01-01 - - - 1 -", "2024-01-02 - - - 1 -"}));
}

}  // namespace
}  // namespace kalvorn
