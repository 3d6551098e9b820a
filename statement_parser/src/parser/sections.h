// File: sections.h
// The readers that turn a finished section's pairs into records: account
// sections into balance intervals, document sections into documents.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "parser/errors.h"
#include "parser/field_index.h"
#include "parser/model.h"
#include "parser/result.h"

namespace kalvorn {

using TextPair = std::pair<std::string_view, std::string_view>;
using SectionPairs = std::span<const TextPair>;

inline constexpr std::string_view account_number_key = "РасчСчет";

// ---- accounts --------------------------------------------------------------

enum class AccountField : std::uint8_t {
    DateStart,     // "ДатаНачала"
    DateEnd,       // "ДатаКонца"
    TotalIncome,   // "ВсегоПоступило"
    TotalExpense,  // "ВсегоСписано"
    StartAmount,   // "НачальныйОстаток"
    EndAmount,     // "КонечныйОстаток"
    None,          // any other key
};

// The interval's fields in declaration order, which is also the order in
// which a missing required one is reported.
inline constexpr std::array<FieldInfo, 6> account_fields = {{
    {"ДатаНачала", "date_start", FieldKind::Date, true},
    {"ДатаКонца", "date_end", FieldKind::Date, false},
    {"ВсегоПоступило", "total_income", FieldKind::Amount, false},
    {"ВсегоСписано", "total_expense", FieldKind::Amount, false},
    {"НачальныйОстаток", "start_amount", FieldKind::Amount, true},
    {"КонечныйОстаток", "end_amount", FieldKind::Amount, false},
}};
static_assert(account_fields.size() == static_cast<std::size_t>(AccountField::None));

inline constexpr FieldIndex<account_fields.size()> account_field_index{account_fields};
inline constexpr FieldIndex<document_field_count> document_field_index{document_fields};
static_assert(account_field_index.longest_probe() <= 4 && document_field_index.longest_probe() <= 4);

constexpr AccountField account_field_id(std::string_view key) noexcept {
    return static_cast<AccountField>(account_field_index.find(key));
}

[[nodiscard]] Expected<Interval, std::string> read_interval(SectionPairs pairs);
[[nodiscard]] Expected<Interval, std::string> read_interval(const StringMap& pairs);

// Files the interval under its account: sorted by start date, equal start
// dates in arrival order, an exact repeat dropped.
void add_interval(OrderedTextMap<Account>& accounts, std::string number, Interval interval);

// Reads the interval, then the account number, then files the interval.
[[nodiscard]] std::optional<SyntaxErrorDetail> finish_account_section(SectionPairs pairs, Statement& statement,
                                                                      std::uint32_t lineno);
[[nodiscard]] std::optional<SyntaxErrorDetail> finish_account_section(const StringMap& pairs, Statement& statement,
                                                                      std::uint32_t lineno);

// ---- documents -------------------------------------------------------------

inline constexpr std::size_t not_a_document_field = document_field_count;

// 0..52 for the document keys, 53 for anything else.
constexpr std::size_t document_field_id(std::string_view key) noexcept { return document_field_index.find(key); }

// Reads the pairs and then the trailing ("СекцияДокумент", kind) pair.
[[nodiscard]] Expected<Document, std::string> read_document(SectionPairs pairs, std::string_view document_kind);
[[nodiscard]] Expected<Document, std::string> read_document(const StringMap& pairs, std::string_view document_kind);

// Appends the document, or a warning at `lineno` when it cannot be read.
void finish_document_section(Statement& statement, SectionPairs pairs, std::string_view document_kind,
                             std::uint32_t lineno);
void finish_document_section(Statement& statement, const StringMap& pairs, std::string_view document_kind,
                             std::uint32_t lineno);

}  // namespace kalvorn
