// File: documents.cpp
// Document sections: the 53 keyed fields of a payment document, or the
// first reason the section could not be read.
#include "parser/lines.h"
#include "parser/sections.h"

namespace kalvorn {

namespace {

// Where the reader puts each converted value of a document.
struct DocumentStore {
    Document& document;

    void text(std::size_t n, std::string_view value) { document.texts.set(n, value); }
    void date(std::size_t n, std::optional<Date> value) noexcept {
        switch (static_cast<DocumentField>(n)) {
            case DocumentField::doc_date: document.doc_date = *value; break;  // required: never blank
            case DocumentField::outcome_date: document.outcome_date = value; break;
            default: document.income_date = value; break;  // the one other date
        }
    }
    void amount(std::size_t, const Decimal& value) noexcept { document.amount = value; }
};

template <class Pairs>
Expected<Document, std::string> read_pairs(const Pairs& pairs, std::string_view document_kind) {
    // Room for the texts that are kept: an ignored value, however long,
    // takes none.
    std::size_t text_bytes = document_kind.size();
    for (const auto& [key, value] : pairs) {
        const std::size_t n = document_field_id(key);
        if (n != not_a_document_field && document_fields[n].kind == FieldKind::Text) text_bytes += value.size();
    }
    Document document;
    document.texts.reserve(text_bytes);
    DocumentStore store{document};
    FieldReader reader(document_fields, document_field_index);
    for (const auto& [key, value] : pairs)
        if (auto error = reader.take(key, value, store)) return Err{std::move(*error)};
    if (auto error = reader.take(document_begin_keyword, document_kind, store)) return Err{std::move(*error)};
    if (auto error = reader.missing()) return Err{std::move(*error)};
    return document;
}

template <class Pairs>
void finish_pairs(Statement& statement, const Pairs& pairs, std::string_view document_kind, std::uint32_t lineno) {
    auto document = read_pairs(pairs, document_kind);
    if (document) {
        add_document(statement, std::move(document).value());
    } else {
        add_warning(statement, lineno, std::move(document).error());
    }
}

}  // namespace

Expected<Document, std::string> read_document(SectionPairs pairs, std::string_view document_kind) {
    return read_pairs(pairs, document_kind);
}
Expected<Document, std::string> read_document(const StringMap& pairs, std::string_view document_kind) {
    return read_pairs(pairs, document_kind);
}

void finish_document_section(Statement& statement, SectionPairs pairs, std::string_view document_kind,
                             std::uint32_t lineno) {
    finish_pairs(statement, pairs, document_kind, lineno);
}
void finish_document_section(Statement& statement, const StringMap& pairs, std::string_view document_kind,
                             std::uint32_t lineno) {
    finish_pairs(statement, pairs, document_kind, lineno);
}

}  // namespace kalvorn
