// File: records.h
// The records behind the four result classes Statement, Account, Interval
// and Document, and the making of their instances. Instances are read-only
// views: a record never changes once its instance exists.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parser/model.h"
#include "parser/siphash.h"
#include "py_ref.h"

namespace kalvorn::py {

// The six texts of an Interval, in the class's declaration order.
enum IntervalSlot : std::size_t {
    date_start,
    date_end,
    start_amount,
    end_amount,
    total_income,
    total_expense,
    interval_slot_count,
};
using IntervalRecord = PackedTexts<interval_slot_count>;

struct AccountRecord {
    std::string number;
    std::vector<IntervalRecord> intervals;
};

// The str objects made from the texts of one statement's documents, each
// distinct text made once and handed out again. Making a str in an
// extension costs far more under PyPy than handing one out (and more than
// hashing the text anywhere), and the texts of a statement repeat: the own
// account, banks, dates. Used only with the interpreter lock held.
class SharedTexts {
public:
    SharedTexts() = default;
    SharedTexts(const SharedTexts&) = delete;
    SharedTexts& operator=(const SharedTexts&) = delete;
    ~SharedTexts();

    // Keyed with random keys, like the core's maps: the texts come from
    // outside, and a known hash would let them pile onto one chain.
    std::size_t hash(std::string_view text) const noexcept {
        return static_cast<std::size_t>(siphash13(keys_.k0, keys_.k1, text.data(), text.size()));
    }

    // Whether texts of `field` are looked up at all. A field whose texts
    // seldom repeat (numbers, amounts, purposes) stops being looked up once
    // that shows: for it a lookup only costs time and keeps a text alive,
    // and dropping such texts keeps the rest small enough for the caches.
    bool shares(std::size_t field) const noexcept { return !fields_[field].alone; }

    // The str of `text` made before, borrowed, or null; counted for `field`.
    PyObject* find(std::size_t field, std::string_view text, std::size_t hash) noexcept;
    // A new str of `text`, kept for later reads (when there is room for its
    // bytes); it must not be there yet.
    PyRef add(std::string_view text, std::size_t hash);

private:
    struct FieldCount {
        std::uint32_t lookups = 0, found = 0;
        bool alone = false;
    };
    // Lookups of a field before its texts are judged, and the share of them
    // that must find a text for the field to stay shared.
    static constexpr std::uint32_t judged_after = 4096;
    static constexpr std::uint32_t kept_if_found_of_four = 1;

    struct Slot {
        std::size_t hash;
        std::uint32_t offset, length;  // the text's bytes in `bytes_`
        PyObject* object;              // owned; null for a free slot
    };
    void grow();

    HashKeys keys_ = next_map_keys();
    std::vector<Slot> slots_;  // open addressing; the size is a power of two
    std::size_t used_ = 0;
    std::string bytes_;
    std::array<FieldCount, document_field_count> fields_{};
};

// A document as the core read it. The texts of the typed fields (the
// dates and the amount), ISO and plain decimal, are made when read: made
// at conversion, they would cost a cache miss on every document's block.
struct DocumentRecord {
    Document document;
    std::shared_ptr<SharedTexts> texts;  // shared by the statement's documents
};

struct StatementRecord {
    const char* encoding = "";  // a static text, "utf-8" or "cp1251"
    PyRef header, accounts, documents, warnings;
    std::uint32_t document_count = 0;
    std::uint32_t warning_count = 0;
};

// New instances holding the records; empty with the error set when the
// allocation fails (the record is released then).
PyRef new_account(AccountRecord&& record);
PyRef new_document(DocumentRecord&& record);
PyRef new_statement(StatementRecord&& record);

}  // namespace kalvorn::py
