// File: records.h
// The records behind the four result classes Statement, Account, Interval
// and Document, and the making of their instances. Instances are read-only
// views: a record never changes once its instance exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "parser/model.h"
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

// A document as the core read it. The texts of the typed fields (the
// dates and the amount), ISO and plain decimal, are made when read: made
// at conversion, they would cost a cache miss on every document's block.
using DocumentRecord = Document;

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
