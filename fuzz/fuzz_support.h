// File: fuzz_support.h
// What the fuzz targets hold every result to: the record invariants, the
// round trip of amounts and dates through their display texts, and the
// equality of two parse results. A broken one aborts, which the fuzzer
// reports as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "parser/date.h"
#include "parser/decimal.h"
#include "parser/parse_statement.h"

namespace kalvorn::fuzz {

// Aborting rather than throwing or returning is what makes the fuzzer record the input as a crash.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

inline void require(bool condition, const char* what) {
    if (!condition) fail(what);
}

// The display text reads back as the very same amount, scale included.
inline void check_decimal(const Decimal& d) {
    require(d.scale <= max_decimal_scale, "amount scale above 28");
    // Every zero amount must carry negative == false, however it was written in the input.
    require(!(d.is_zero() && d.negative), "negative zero amount");
    const std::string text = decimal_text(d);
    auto back = decimal_from_str(text);
    require(back.has_value(), "amount display text does not read back");
    require(*back == d, "amount display text reads back as another amount");
}

inline void check_decimal(const std::optional<Decimal>& d) {
    if (d) check_decimal(*d);
}

// The ISO text, rewritten as day.month.year, reads back as the same date.
inline void check_date(const Date& d) {
    // The year must lie within the parser's own min_date_year…max_date_year bounds.
    require(d.year >= min_date_year && d.year <= max_date_year, "date year out of range");
    require(d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31, "date fields out of range");
    const std::string iso = iso_date_text(d);
    require(iso.size() >= 10, "ISO date too short");
    const std::size_t dash = iso.size() - 6;  // "-MM-DD" ends every form
    require(iso[dash] == '-' && iso[dash + 3] == '-', "ISO date shape");
    // For "2024-02-01": dash = 4, giving "01" + "." + "02" + "." + "2024" = "01.02.2024". A year
    // of more than four digits, or with a sign, stays whole in substr(0, dash), so dash moves
    // right with it.
    const std::string dotted = iso.substr(dash + 4, 2) + "." + iso.substr(dash + 1, 2) + "." + iso.substr(0, dash);
    auto back = parse_date_value(dotted);
    require(back.has_value(), "ISO date does not read back");
    require(*back == d, "ISO date reads back as another date");
}

inline void check_date(const std::optional<Date>& d) {
    if (d) check_date(*d);
}

// Account keys must equal their numbers and each account needs at least one interval. Start dates
// may repeat but never go down. Every optional date and amount is round-tripped when present.
inline void check_statement(const Statement& s) {
    for (const auto& [number, account] : s.accounts) {
        require(number == account.number, "account key differs from its number");
        require(!account.intervals.empty(), "account without intervals");
        for (std::size_t i = 0; i < account.intervals.size(); ++i) {
            const Interval& iv = account.intervals[i];
            if (i > 0) require(account.intervals[i - 1].date_start <= iv.date_start, "intervals out of order");
            check_date(iv.date_start);
            check_date(iv.date_end);
            check_decimal(iv.total_income);
            check_decimal(iv.total_expense);
            check_decimal(iv.start_amount);
            check_decimal(iv.end_amount);
        }
    }
    for (const Document& d : s.documents) {
        // Fields whose kind is not Text must never appear in texts, and required Text fields must
        // always appear in it.
        for (std::size_t n = 0; n < document_field_count; ++n) {
            const DocumentFieldInfo& info = document_fields[n];
            const bool typed = info.kind != FieldKind::Text;
            require(!(typed && d.texts.has(n)), "typed field holds a text");
            require(!(info.required && !typed && !d.texts.has(n)), "required text absent");
        }
        check_date(d.doc_date);
        check_date(d.outcome_date);
        check_date(d.income_date);
        check_decimal(d.amount);
    }
}

// Sizes are compared first, so the paired iterators below stay in range. Header and accounts are
// compared in iteration order, and warnings by line number and message only.
inline bool same_statement(const Statement& a, const Statement& b) {
    if (a.utf8_input != b.utf8_input || a.header.size() != b.header.size() ||
        a.accounts.size() != b.accounts.size() || a.documents.size() != b.documents.size() ||
        a.warnings.size() != b.warnings.size())
        return false;
    for (auto x = a.header.begin(), y = b.header.begin(); x != a.header.end(); ++x, ++y)
        if (*x != *y) return false;
    for (auto x = a.accounts.begin(), y = b.accounts.begin(); x != a.accounts.end(); ++x, ++y) {
        if (x->first != y->first || x->second.number != y->second.number ||
            x->second.intervals != y->second.intervals)
            return false;
    }
    if (a.documents != b.documents) return false;
    for (std::size_t i = 0; i < a.warnings.size(); ++i)
        if (a.warnings[i].lineno != b.warnings[i].lineno || a.warnings[i].message != b.warnings[i].message)
            return false;
    return true;
}

// Two errors are equal only if every listed field matches: the kind, the detail's kind, line
// number, text, value and context.
inline bool same_error(const StatementError& a, const StatementError& b) {
    return a.kind == b.kind && a.detail.kind == b.detail.kind && a.detail.lineno == b.detail.lineno &&
           a.detail.text == b.detail.text && a.detail.value == b.detail.value &&
           a.detail.context == b.detail.context;
}

inline void check_error(const StatementError& e) {
    require(e.kind != StatementErrorKind::InvalidDocument, "reserved error kind returned");
    if (e.kind == StatementErrorKind::Syntax) {
        require(e.detail.kind != SyntaxErrorKind::DocumentParseError, "reserved syntax kind returned");
        require(e.detail.lineno >= 1, "syntax error without a line number");
    }
}

inline void check_result(const Expected<Statement, StatementError>& r) {
    if (r) {
        check_statement(*r);
    } else {
        check_error(r.error());
    }
}

}  // namespace kalvorn::fuzz
