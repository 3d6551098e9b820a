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

#include "parser/attrs.h"
#include "parser/errors.h"
#include "parser/field_index.h"
#include "parser/section_keys.h"
#include "parser/model.h"
#include "parser/result.h"

namespace kalvorn {

using TextPair = std::pair<std::string_view, std::string_view>;
using SectionPairs = std::span<const TextPair>;

inline constexpr std::string_view account_number_key = "РасчСчет";

// ---- accounts --------------------------------------------------------------

[[nodiscard]] Expected<Interval, std::string> read_interval(SectionPairs pairs);
[[nodiscard]] Expected<Interval, std::string> read_interval(const StringMap& pairs);

// Files the interval under its account: sorted by start date, equal start
// dates in arrival order, an exact repeat dropped.
void add_interval(OrderedTextMap<Account>& accounts, std::string number, Interval interval);

// Reads the interval, then the account number, then files the interval.
[[nodiscard]] std::optional<SyntaxErrorDetail> finish_account_section(const AttrList& pairs, Statement& statement,
                                                                      std::uint32_t lineno);
[[nodiscard]] std::optional<SyntaxErrorDetail> finish_account_section(const StringMap& pairs, Statement& statement,
                                                                      std::uint32_t lineno);

// ---- documents -------------------------------------------------------------

// Reads the pairs and then the trailing ("СекцияДокумент", kind) pair.
[[nodiscard]] Expected<Document, std::string> read_document(SectionPairs pairs, std::string_view document_kind);
[[nodiscard]] Expected<Document, std::string> read_document(const StringMap& pairs, std::string_view document_kind);

// Appends the document, or a warning at `lineno` when it cannot be read.
void finish_document_section(Statement& statement, const AttrList& pairs, std::string_view document_kind,
                             std::uint32_t lineno);
void finish_document_section(Statement& statement, const StringMap& pairs, std::string_view document_kind,
                             std::uint32_t lineno);

}  // namespace kalvorn
