// File: accounts.cpp
// Account sections: one balance interval each, filed under its account.
#include <algorithm>
#include <utility>

#include "parser/sections.h"

namespace kalvorn {

namespace {

// Where the reader puts each converted value of an interval.
struct IntervalStore {
    Interval& interval;

    void text(std::size_t, std::string_view) noexcept {}  // an interval has no texts
    void date(std::size_t n, std::optional<Date> value) noexcept {
        // Any date field other than DateStart goes to date_end, which keeps an absent value as
        // absent.
        if (static_cast<AccountField>(n) == AccountField::DateStart) {
            interval.date_start = *value;  // required: never blank
        } else {
            interval.date_end = value;
        }
    }
    void amount(std::size_t n, const Decimal& value) noexcept {
        // The date fields and None are listed and ignored so that the switch names every
        // enumerator; amounts come only for the four amount fields.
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

// The pair index is ignored; the key itself is looked up in the section key index, for pairs that
// carry no precomputed ids.
std::size_t look_up(std::size_t, std::string_view key) noexcept { return section_key_index.find(key); }

// `entry_of(i, key)` is the index entry of pair i's key.
template <class Pairs, class EntryOf>
Expected<Interval, std::string> read_pairs(const Pairs& pairs, const EntryOf& entry_of) {
    Interval interval;
    IntervalStore store{interval};
    // The first error the reader reports, whether for a field found or for a required field left
    // out, ends the read and becomes the Err text.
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
    // The interval is read before the number is looked for, so a section with both a bad field and
    // no number reports an AccountParseError under context Init.
    auto interval = read_pairs(pairs, entry_of);
    if (!interval) {
        return SyntaxErrorDetail{SyntaxErrorKind::AccountParseError, lineno, std::move(interval).error(), {},
                                 ParserContext::Init};
    }
    // The number is found by a linear scan, separately from the reader; only the first pair with
    // that key counts. Without one the error is MissingField, with the key name as its detail,
    // under context Account.
    const auto number = std::find_if(pairs.begin(), pairs.end(),
                                     [](const auto& p) { return p.first == account_number_key; });
    if (number == pairs.end()) {
        return SyntaxErrorDetail{SyntaxErrorKind::MissingField, lineno, std::string(account_number_key), {},
                                 ParserContext::Account};
    }
    // Copied into a std::string because the pair's value may be only a view into the section text.
    add_interval(statement.accounts, std::string(number->second), *interval);
    return std::nullopt;
}

}  // namespace

Expected<Interval, std::string> read_interval(SectionPairs pairs) { return read_pairs(pairs, look_up); }
Expected<Interval, std::string> read_interval(const StringMap& pairs) { return read_pairs(pairs, look_up); }

void add_interval(OrderedTextMap<Account>& accounts, std::string number, Interval interval) {
    // An account is made on the first interval of its number, with the number copied before the
    // key is moved in; later intervals of that number join it, so two sections for one number give
    // one account with two intervals.
    Account* account = accounts.find(number);
    if (!account) {
        Account fresh{number, {}};
        account = &accounts.insert(std::move(number), std::move(fresh));
    }
    account->intervals.add(interval);
}

std::optional<SyntaxErrorDetail> finish_account_section(const AttrList& pairs, Statement& statement,
                                                        std::uint32_t lineno) {
    // An AttrList already holds each pair's key id, so the lambda indexes them by position and no
    // key is looked up a second time.
    const auto ids = pairs.key_ids();
    return finish_pairs(pairs.pairs(), [ids](std::size_t i, std::string_view) -> std::size_t { return ids[i]; },
                        statement, lineno);
}
std::optional<SyntaxErrorDetail> finish_account_section(const StringMap& pairs, Statement& statement,
                                                        std::uint32_t lineno) {
    return finish_pairs(pairs, look_up, statement, lineno);
}

}  // namespace kalvorn
