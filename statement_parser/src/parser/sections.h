// File: sections.h
// The readers that turn a finished section's pairs into records: account
// sections into balance intervals, document sections into documents.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "parser/errors.h"
#include "parser/model.h"
#include "parser/result.h"

namespace kalvorn {

using TextPair = std::pair<std::string_view, std::string_view>;
using SectionPairs = std::span<const TextPair>;

inline constexpr std::string_view account_number_key = "РасчСчет";

// The texts of a key met twice and of a required key never met.
inline std::string duplicate_field_text(std::string_view key) {
    return std::string("duplicate field `").append(key).append("`");
}
inline std::string missing_field_text(std::string_view key) {
    return std::string("missing field `").append(key).append("`");
}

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

inline constexpr std::array<std::string_view, 6> account_field_keys = {
    "ДатаНачала", "ДатаКонца", "ВсегоПоступило", "ВсегоСписано", "НачальныйОстаток", "КонечныйОстаток",
};

AccountField account_field_id(std::string_view key) noexcept;

[[nodiscard]] Expected<Interval, std::string> read_interval(SectionPairs pairs);

// Files the interval under its account: sorted by start date, equal start
// dates in arrival order, an exact repeat dropped.
void add_interval(OrderedTextMap<Account>& accounts, std::string number, Interval interval);

// Reads the interval, then the account number, then files the interval.
[[nodiscard]] std::optional<SyntaxErrorDetail> finish_account_section(SectionPairs pairs, Statement& statement,
                                                                      std::uint32_t lineno);

// ---- documents -------------------------------------------------------------

inline constexpr std::size_t not_a_document_field = document_field_count;

// 0..52 for the document keys, 53 for anything else.
std::size_t document_field_id(std::string_view key) noexcept;

// Reads the pairs and then the trailing ("СекцияДокумент", kind) pair.
[[nodiscard]] Expected<Document, std::string> read_document(SectionPairs pairs, std::string_view document_kind);

// Appends the document, or a warning at `lineno` when it cannot be read.
void finish_document_section(Statement& statement, SectionPairs pairs, std::string_view document_kind,
                             std::uint32_t lineno);

}  // namespace kalvorn
