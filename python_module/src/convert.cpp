// File: convert.cpp
#include "convert.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "guard.h"
#include "text.h"

namespace kalvorn::py {

namespace {

// Swapping with an empty string frees the buffer, where clear() would keep its capacity, so a
// text's memory goes as soon as its interpreter string exists.
void release_text(std::string& text) noexcept { std::string().swap(text); }

// Collects the text forms of a record's typed values in one scratch buffer,
// so that the record's own buffer grows once.
class TypedTexts {
public:
    // Clearing on construction starts each interval's offsets at zero, while the scratch capacity
    // is reused across the intervals of one conversion.
    explicit TypedTexts(std::string& scratch) noexcept : scratch_(scratch) { scratch_.clear(); }

    // The text form of a date or an amount for `slot`; an absent one has none.
    template <class T>
    void add(std::size_t slot, const T& value) {
        // Pieces keep offsets rather than views because a later append may reallocate scratch_ and
        // move its characters.
        const std::size_t start = scratch_.size();
        append_text_form(scratch_, value);
        // At most six values may be added to one TypedTexts, the number convert_interval adds.
        pieces_[count_++] = {slot, start, scratch_.size() - start};
    }
    template <class T>
    void add(std::size_t slot, const std::optional<T>& value) {
        if (value) add(slot, *value);
    }

    template <std::size_t N>
    void store_into(PackedTexts<N>& texts) const {
        // The record's buffer grows once by the whole scratch length before the pieces are copied
        // in one by one.
        texts.reserve(texts.buffer_size() + scratch_.size());
        const std::string_view all = scratch_;
        for (std::size_t i = 0; i < count_; ++i)
            texts.set(pieces_[i].slot, all.substr(pieces_[i].start, pieces_[i].length));
    }

private:
    struct Piece {
        std::size_t slot, start, length;
    };
    std::string& scratch_;
    std::array<Piece, 6> pieces_{};
    std::size_t count_ = 0;
};

// An absent optional date or amount adds no piece, so that slot of the record stays without text.
IntervalRecord convert_interval(const Interval& interval, std::string& scratch) {
    TypedTexts typed(scratch);
    typed.add(date_start, interval.date_start);
    typed.add(date_end, interval.date_end);
    typed.add(start_amount, interval.start_amount);
    typed.add(end_amount, interval.end_amount);
    typed.add(total_income, interval.total_income);
    typed.add(total_expense, interval.total_expense);
    IntervalRecord record;
    typed.store_into(record);
    return record;
}

// Header texts become str keys and values, in header order.
PyRef convert_header(StringMap&& header) {
    PyRef dict = must(PyDict_New());
    // take_entries on the moved map consumes it; each key and value is released right after its
    // str is made, even when the insertion then fails.
    for (auto& [key_text, value_text] : std::move(header).take_entries()) {
        PyRef key = new_text(key_text);
        PyRef value = new_text(value_text);
        release_text(key_text);
        release_text(value_text);
        if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) return {};
    }
    return dict;
}

PyRef convert_accounts(OrderedTextMap<Account>&& accounts, std::string& scratch) {
    PyRef dict = must(PyDict_New());
    for (auto& [number_text, account] : std::move(accounts).take_entries()) {
        std::vector<IntervalRecord> intervals;
        intervals.reserve(account.intervals.size());
        for (const Interval& interval : account.intervals) intervals.push_back(convert_interval(interval, scratch));
        // The core intervals, already copied into records, are dropped before the account object
        // is made.
        account.intervals.clear();
        PyRef number = new_text(number_text);
        release_text(number_text);
        PyRef object = new_account(AccountRecord{std::move(account.number), std::move(intervals)});
        if (!object) return {};
        if (PyDict_SetItem(dict.get(), number.get(), object.get()) < 0) return {};
    }
    return dict;
}

PyRef convert_documents(std::vector<Document>&& documents) {
    // Moving into a local empties the caller's vector whatever happens; on an early return the
    // documents not yet converted are destroyed with it.
    std::vector<Document> taken = std::move(documents);
    PyRef list = must(PyList_New(static_cast<Py_ssize_t>(taken.size())));
    for (std::size_t i = 0; i < taken.size(); ++i) {
        PyRef object = new_document(std::move(taken[i]));
        if (!object) return {};
        // PyList_SET_ITEM steals the reference; on an early return the list, with its unset slots
        // still null, is dropped.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), object.release());
    }
    return list;
}

// (lineno, message) tuples.
PyRef convert_warnings(std::vector<Warning>&& warnings) {
    std::vector<Warning> taken = std::move(warnings);
    PyRef list = must(PyList_New(static_cast<Py_ssize_t>(taken.size())));
    for (std::size_t i = 0; i < taken.size(); ++i) {
        PyRef lineno = must(PyLong_FromUnsignedLong(taken[i].lineno));
        PyRef message = new_text(taken[i].message);
        release_text(taken[i].message);
        PyRef pair = must(PyTuple_New(2));
        PyTuple_SET_ITEM(pair.get(), 0, lineno.release());
        PyTuple_SET_ITEM(pair.get(), 1, message.release());
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair.release());
    }
    return list;
}

}  // namespace

std::optional<StatementRecord> statement_to_python(Statement&& statement) {
    Statement taken = std::move(statement);
    std::string scratch;
    StatementRecord record;
    record.encoding = taken.utf8_input ? "utf-8" : "cp1251";
    // The counts are read before the vectors are moved out, since the conversions below leave them
    // empty.
    record.document_count = static_cast<std::uint32_t>(taken.documents.size());
    record.warning_count = static_cast<std::uint32_t>(taken.warnings.size());
    if (!(record.header = convert_header(std::move(taken.header)))) return std::nullopt;
    if (!(record.accounts = convert_accounts(std::move(taken.accounts), scratch))) return std::nullopt;
    if (!(record.documents = convert_documents(std::move(taken.documents)))) return std::nullopt;
    // convert_warnings has no return path that yields an empty PyRef of its own, so its result is
    // stored without a test.
    record.warnings = convert_warnings(std::move(taken.warnings));
    return record;
}

}  // namespace kalvorn::py
