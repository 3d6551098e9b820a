// File: accounts.cpp
// Account sections: one balance interval each, filed under its account.
#include <algorithm>
#include <array>

#include "parser/date.h"
#include "parser/decimal.h"
#include "parser/sections.h"

namespace kalvorn {

namespace {

bool same_amount(const std::optional<Decimal>& a, const std::optional<Decimal>& b) noexcept {
    if (a.has_value() != b.has_value()) return false;
    return !a || decimal_cmp(*a, *b) == 0;
}

// Equal in every field; amounts by value, absent only equal to absent.
bool same_interval(const Interval& a, const Interval& b) noexcept {
    return a.date_start == b.date_start && a.date_end == b.date_end &&
           same_amount(a.total_income, b.total_income) && same_amount(a.total_expense, b.total_expense) &&
           decimal_cmp(a.start_amount, b.start_amount) == 0 && same_amount(a.end_amount, b.end_amount);
}

}  // namespace

AccountField account_field_id(std::string_view key) noexcept {
    for (std::size_t i = 0; i < account_field_keys.size(); ++i)
        if (key == account_field_keys[i]) return static_cast<AccountField>(i);
    return AccountField::None;
}

Expected<Interval, std::string> read_interval(SectionPairs pairs) {
    Interval interval;
    std::optional<Date> date_start;
    std::optional<Decimal> start_amount;
    std::array<bool, account_field_keys.size()> seen{};
    for (const auto& [key, value] : pairs) {
        const AccountField id = account_field_id(key);
        if (id == AccountField::None) continue;
        const auto index = static_cast<std::size_t>(id);
        if (seen[index]) return Err{duplicate_field_text(key)};
        seen[index] = true;
        switch (id) {
            case AccountField::DateStart: {
                auto d = parse_required_date(value);
                if (!d) return Err{std::move(d).error()};
                date_start = *d;
                break;
            }
            case AccountField::DateEnd: {
                auto d = parse_optional_date(value);
                if (!d) return Err{std::move(d).error()};
                interval.date_end = *d;
                break;
            }
            case AccountField::TotalIncome:
            case AccountField::TotalExpense:
            case AccountField::StartAmount:
            case AccountField::EndAmount: {
                auto a = decimal_from_str(value);
                if (!a) return Err{std::move(a).error()};
                if (id == AccountField::TotalIncome) interval.total_income = *a;
                if (id == AccountField::TotalExpense) interval.total_expense = *a;
                if (id == AccountField::StartAmount) start_amount = *a;
                if (id == AccountField::EndAmount) interval.end_amount = *a;
                break;
            }
            case AccountField::None:
                break;
        }
    }
    if (!date_start) return Err{missing_field_text(account_field_keys[static_cast<std::size_t>(AccountField::DateStart)])};
    if (!start_amount) return Err{missing_field_text(account_field_keys[static_cast<std::size_t>(AccountField::StartAmount)])};
    interval.date_start = *date_start;
    interval.start_amount = *start_amount;
    return interval;
}

void add_interval(OrderedTextMap<Account>& accounts, std::string number, Interval interval) {
    Account* account = accounts.find(number);
    if (!account) {
        Account fresh{number, {}};
        fresh.intervals.push_back(interval);
        accounts.insert(std::move(number), std::move(fresh));
        return;
    }
    auto& list = account->intervals;
    const auto first = std::lower_bound(list.begin(), list.end(), interval.date_start,
                                        [](const Interval& i, const Date& d) { return i.date_start < d; });
    auto run_end = first;
    for (; run_end != list.end() && run_end->date_start == interval.date_start; ++run_end)
        if (same_interval(*run_end, interval)) return;
    list.insert(run_end, interval);
}

std::optional<SyntaxErrorDetail> finish_account_section(SectionPairs pairs, Statement& statement,
                                                        std::uint32_t lineno) {
    auto interval = read_interval(pairs);
    if (!interval) {
        return SyntaxErrorDetail{SyntaxErrorKind::AccountParseError, lineno, std::move(interval).error(), {},
                                 ParserContext::Init};
    }
    const auto number = std::find_if(pairs.begin(), pairs.end(),
                                     [](const TextPair& p) { return p.first == account_number_key; });
    if (number == pairs.end()) {
        return SyntaxErrorDetail{SyntaxErrorKind::MissingField, lineno, std::string(account_number_key), {},
                                 ParserContext::Account};
    }
    add_interval(statement.accounts, std::string(number->second), *interval);
    return std::nullopt;
}

}  // namespace kalvorn
