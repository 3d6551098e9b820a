// File: section_keys.h
// The keys that the section readers look for, the documents' and the
// intervals', in one index built at compile time from the field tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parser/field_index.h"
#include "parser/model.h"

namespace kalvorn {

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

// Every key that a section's reader looks for: the document keys, numbered
// as the document's fields, then the interval keys.
inline constexpr std::size_t section_key_count = document_field_count + account_fields.size();
inline constexpr std::size_t first_account_key = document_field_count;

constexpr std::array<FieldInfo, section_key_count> section_fields_of() noexcept {
    std::array<FieldInfo, section_key_count> all{};
    for (std::size_t i = 0; i < document_field_count; ++i) all[i] = document_fields[i];
    for (std::size_t i = 0; i < account_fields.size(); ++i) all[first_account_key + i] = account_fields[i];
    return all;
}
inline constexpr std::array<FieldInfo, section_key_count> section_fields = section_fields_of();

// The one index of the keys above, built at compile time.
inline constexpr FieldIndex<section_key_count> section_key_index{section_fields};
static_assert(section_key_index.longest_probe() <= 6);

inline constexpr std::size_t not_a_document_field = document_field_count;

// 0..52 for the document keys, 53 for anything else.
constexpr std::size_t document_field_id(std::string_view key) noexcept {
    const std::size_t id = section_key_index.find(key);
    return id < document_field_count ? id : not_a_document_field;
}

constexpr AccountField account_field_id(std::string_view key) noexcept {
    const std::size_t id = section_key_index.find(key) - first_account_key;  // wraps for a document key
    return id < account_fields.size() ? static_cast<AccountField>(id) : AccountField::None;
}

}  // namespace kalvorn
