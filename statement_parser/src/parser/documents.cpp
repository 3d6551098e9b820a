// File: documents.cpp
// Document sections: the 53 keyed fields of a payment document, or the
// first reason the section could not be read.
#include <array>
#include <bitset>

#include "parser/date.h"
#include "parser/decimal.h"
#include "parser/lines.h"
#include "parser/sections.h"

namespace kalvorn {

namespace {

// The document keys in an open-addressing table hashed on the length and
// a few bytes, so that a lookup mostly compares one key.
class FieldIndex {
public:
    FieldIndex() {
        slots_.fill(empty);
        for (std::size_t i = 0; i < document_field_count; ++i) {
            std::size_t s = slot_of(document_fields[i].key);
            while (slots_[s] != empty) s = (s + 1) & (slot_count - 1);
            slots_[s] = static_cast<std::uint8_t>(i);
        }
    }

    std::size_t find(std::string_view key) const noexcept {
        for (std::size_t s = slot_of(key);; s = (s + 1) & (slot_count - 1)) {
            const std::uint8_t n = slots_[s];
            if (n == empty) return not_a_document_field;
            if (document_fields[n].key == key) return n;
        }
    }

private:
    static constexpr std::size_t slot_count = 256;  // more than four slots a key: short probes
    static constexpr std::uint8_t empty = 0xFF;

    static std::size_t slot_of(std::string_view key) noexcept {
        const std::size_t n = key.size();
        if (n < 2) return n;
        const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(key[i])); };
        return (n * 31 + byte(n - 1) * 7 + byte(n / 2) * 13 + byte(n - 2) * 3 + byte(n / 3) * 5) & (slot_count - 1);
    }

    std::array<std::uint8_t, slot_count> slots_;
};

const FieldIndex& field_index() {
    static const FieldIndex index;
    return index;
}

// The reading state of one section: which fields were met, and their values.
class DocumentReader {
public:
    explicit DocumentReader(std::size_t text_bytes) { document_.texts.reserve(text_bytes); }

    // Takes one pair; an error text stops the reading.
    std::optional<std::string> take(std::string_view key, std::string_view value) {
        const std::size_t n = document_field_id(key);
        if (n == not_a_document_field) return std::nullopt;
        if (seen_[n]) return duplicate_field_text(document_fields[n].key);
        switch (static_cast<DocumentField>(n)) {
            case DocumentField::doc_date: {
                auto d = parse_required_date(value);
                if (!d) return std::move(d).error();
                document_.doc_date = *d;
                break;
            }
            case DocumentField::outcome_date:
            case DocumentField::income_date: {
                auto d = parse_optional_date(value);
                if (!d) return std::move(d).error();
                (n == static_cast<std::size_t>(DocumentField::outcome_date) ? document_.outcome_date
                                                                             : document_.income_date) = *d;
                break;
            }
            case DocumentField::amount: {
                auto a = decimal_from_str(value);
                if (!a) return std::move(a).error();
                document_.amount = *a;
                break;
            }
            default:
                document_.texts.set(n, value);
                break;
        }
        seen_[n] = true;
        return std::nullopt;
    }

    Expected<Document, std::string> finish() && {
        for (std::size_t n = 0; n < document_field_count; ++n)
            if (document_fields[n].required && !seen_[n]) return Err{missing_field_text(document_fields[n].key)};
        return std::move(document_);
    }

private:
    Document document_;
    std::bitset<document_field_count> seen_;
};

}  // namespace

std::size_t document_field_id(std::string_view key) noexcept { return field_index().find(key); }

Expected<Document, std::string> read_document(SectionPairs pairs, std::string_view document_kind) {
    // Room for the texts that are kept: an ignored value, however long,
    // takes none.
    std::size_t text_bytes = document_kind.size();
    for (const auto& [key, value] : pairs) {
        const std::size_t n = document_field_id(key);
        if (n != not_a_document_field && document_fields[n].kind == FieldKind::Text) text_bytes += value.size();
    }
    DocumentReader reader(text_bytes);
    for (const auto& [key, value] : pairs)
        if (auto error = reader.take(key, value)) return Err{std::move(*error)};
    if (auto error = reader.take(document_begin_keyword, document_kind)) return Err{std::move(*error)};
    return std::move(reader).finish();
}

void finish_document_section(Statement& statement, SectionPairs pairs, std::string_view document_kind,
                             std::uint32_t lineno) {
    auto document = read_document(pairs, document_kind);
    if (document) {
        add_document(statement, std::move(document).value());
    } else {
        add_warning(statement, lineno, std::move(document).error());
    }
}

}  // namespace kalvorn
