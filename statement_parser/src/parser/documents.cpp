// File: documents.cpp
// Document sections: the 53 keyed fields of a payment document, or the
// first reason the section could not be read.
#include <array>
#include <cstdint>

#include "parser/lines.h"
#include "parser/sections.h"

namespace kalvorn {

namespace {

// The fields that DocumentStore::date routes. A new date field in the table
// fails the build here, rather than landing in another field's member.
constexpr bool dates_are_routed() noexcept {
    std::size_t dates = 0;
    for (const FieldInfo& field : document_fields) dates += field.kind == FieldKind::Date;
    return dates == 3 && field_info(DocumentField::doc_date).kind == FieldKind::Date &&
           field_info(DocumentField::outcome_date).kind == FieldKind::Date &&
           field_info(DocumentField::income_date).kind == FieldKind::Date;
}
static_assert(dates_are_routed(), "every date field needs its case in DocumentStore::date");

// Where the reader puts each converted value of a document. The texts are
// held as views until the section has been read, so that the record's block
// is allocated once, for the texts that are kept: an ignored value, however
// long, takes no room.
class DocumentStore {
public:
    explicit DocumentStore(Document& document) noexcept : document_(document) {}

    void text(std::size_t n, std::string_view value) noexcept {
        // Each field is met once: the reader stops at a repeat.
        texts_[text_count_++] = Text{static_cast<std::uint8_t>(n), value.data(), value.size()};
    }
    void date(std::size_t n, std::optional<Date> value) noexcept {
        switch (static_cast<DocumentField>(n)) {
            case DocumentField::doc_date: document_.doc_date = *value; return;  // required: never blank
            case DocumentField::outcome_date: document_.outcome_date = value; return;
            case DocumentField::income_date: document_.income_date = value; return;
            default: return;  // no other field is a date (checked above)
        }
    }
    void amount(std::size_t, const Decimal& value) noexcept { document_.amount = value; }

    void copy_texts() {
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < text_count_; ++i) bytes += texts_[i].size;
        document_.texts.reserve(bytes);
        for (std::size_t i = 0; i < text_count_; ++i)
            document_.texts.set(texts_[i].field, std::string_view(texts_[i].data, texts_[i].size));
    }

private:
    Document& document_;
    // The texts in the order met. Left uninitialised: only the first
    // text_count_ are ever read.
    struct Text {
        std::uint8_t field;
        const char* data;
        std::size_t size;
    };
    Text texts_[document_field_count];
    std::size_t text_count_ = 0;
};

// `entry_of(i, key)` is the index entry of pair i's key.
template <class Pairs, class EntryOf>
Expected<Document, std::string> read_pairs(const Pairs& pairs, const EntryOf& entry_of,
                                           std::string_view document_kind) {
    Document document;
    DocumentStore store(document);
    FieldReader reader(document_fields, section_key_index, 0);
    std::size_t i = 0;
    for (const auto& [key, value] : pairs)
        if (auto error = reader.take_found(entry_of(i++, key), value, store)) return Err{std::move(*error)};
    if (auto error = reader.take(document_begin_keyword, document_kind, store)) return Err{std::move(*error)};
    if (auto error = reader.missing()) return Err{std::move(*error)};
    store.copy_texts();
    return document;
}

std::size_t look_up(std::size_t, std::string_view key) noexcept { return section_key_index.find(key); }

template <class Pairs, class EntryOf>
void finish_pairs(Statement& statement, const Pairs& pairs, const EntryOf& entry_of, std::string_view document_kind,
                  std::uint32_t lineno) {
    auto document = read_pairs(pairs, entry_of, document_kind);
    if (document) {
        add_document(statement, std::move(document).value());
    } else {
        add_warning(statement, lineno, std::move(document).error());
    }
}

}  // namespace

Expected<Document, std::string> read_document(SectionPairs pairs, std::string_view document_kind) {
    return read_pairs(pairs, look_up, document_kind);
}
Expected<Document, std::string> read_document(const StringMap& pairs, std::string_view document_kind) {
    return read_pairs(pairs, look_up, document_kind);
}

void finish_document_section(Statement& statement, const AttrList& pairs, std::string_view document_kind,
                             std::uint32_t lineno) {
    const auto ids = pairs.key_ids();
    finish_pairs(statement, pairs.pairs(), [ids](std::size_t i, std::string_view) -> std::size_t { return ids[i]; },
                 document_kind, lineno);
}
void finish_document_section(Statement& statement, const StringMap& pairs, std::string_view document_kind,
                             std::uint32_t lineno) {
    finish_pairs(statement, pairs, look_up, document_kind, lineno);
}

}  // namespace kalvorn
