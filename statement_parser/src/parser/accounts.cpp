// File: accounts.cpp
// Account sections: one balance interval each, filed under its account.
#include <algorithm>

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

// Where the reader puts each converted value of an interval.
struct IntervalStore {
    Interval& interval;

    void text(std::size_t, std::string_view) noexcept {}  // an interval has no texts
    void date(std::size_t n, std::optional<Date> value) noexcept {
        if (static_cast<AccountField>(n) == AccountField::DateStart) {
            interval.date_start = *value;  // required: never blank
        } else {
            interval.date_end = value;
        }
    }
    void amount(std::size_t n, const Decimal& value) noexcept {
        switch (static_cast<AccountField>(n)) {
            case AccountField::TotalIncome: interval.total_income = value; break;
            case AccountField::TotalExpense: interval.total_expense = value; break;
            case AccountField::StartAmount: interval.start_amount = value; break;
            case AccountField::EndAmount: interval.end_amount = value; break;
            case AccountField::DateStart:
            case AccountField::DateEnd:
            case AccountField::None: break;
        }
    }
};

std::size_t look_up(std::size_t, std::string_view key) noexcept { return section_key_index.find(key); }

// `entry_of(i, key)` is the index entry of pair i's key.
template <class Pairs, class EntryOf>
Expected<Interval, std::string> read_pairs(const Pairs& pairs, const EntryOf& entry_of) {
    Interval interval;
    IntervalStore store{interval};
    FieldReader reader(account_fields, section_key_index, first_account_key);
    std::size_t i = 0;
    for (const auto& [key, value] : pairs)
        if (auto error = reader.take_found(entry_of(i++, key), value, store)) return Err{std::move(*error)};
    if (auto error = reader.missing()) return Err{std::move(*error)};
    return interval;
}

template <class Pairs, class EntryOf>
std::optional<SyntaxErrorDetail> finish_pairs(const Pairs& pairs, const EntryOf& entry_of, Statement& statement,
                                              std::uint32_t lineno) {
    auto interval = read_pairs(pairs, entry_of);
    if (!interval) {
        return SyntaxErrorDetail{SyntaxErrorKind::AccountParseError, lineno, std::move(interval).error(), {},
                                 ParserContext::Init};
    }
    const auto number = std::find_if(pairs.begin(), pairs.end(),
                                     [](const auto& p) { return p.first == account_number_key; });
    if (number == pairs.end()) {
        return SyntaxErrorDetail{SyntaxErrorKind::MissingField, lineno, std::string(account_number_key), {},
                                 ParserContext::Account};
    }
    add_interval(statement.accounts, std::string(number->second), *interval);
    return std::nullopt;
}

}  // namespace

Expected<Interval, std::string> read_interval(SectionPairs pairs) { return read_pairs(pairs, look_up); }
Expected<Interval, std::string> read_interval(const StringMap& pairs) { return read_pairs(pairs, look_up); }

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

std::optional<SyntaxErrorDetail> finish_account_section(const AttrList& pairs, Statement& statement,
                                                        std::uint32_t lineno) {
    const auto ids = pairs.key_ids();
    return finish_pairs(pairs.pairs(), [ids](std::size_t i, std::string_view) -> std::size_t { return ids[i]; },
                        statement, lineno);
}
std::optional<SyntaxErrorDetail> finish_account_section(const StringMap& pairs, Statement& statement,
                                                        std::uint32_t lineno) {
    return finish_pairs(pairs, look_up, statement, lineno);
}

}  // namespace kalvorn
