// File: records.cpp
// The result classes. Every attribute is a getter without setter; texts
// become new str objects on every read, the Statement's containers are
// handed out as they are, and Account.intervals makes new Interval objects
// on every read.
#include "records.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "classes.h"
#include "guard.h"
#include "parser/unicode.h"
#include "slots.h"
#include "text.h"

namespace kalvorn::py {

namespace {

// ---- shared pieces ---------------------------------------------------------

// A new str of UTF-8 text (valid, as every record text is), written in
// place where that beats the host's UTF-8 decoder, which is for text of the
// Basic Multilingual Plane on both CPython (several times, for anything but
// ASCII) and PyPy (a third to a half of the cost). Anything else goes to
// the decoder.
PyRef make_str(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t ascii = 0;
    while (ascii < n && p[ascii] < 0x80) ++ascii;
    if (ascii == n) {
        PyRef s = must(PyUnicode_New(static_cast<Py_ssize_t>(n), 127));
        std::memcpy(PyUnicode_DATA(s.get()), p, n);
        return s;
    }
    // Code points and the largest of them; a four-byte sequence, or
    // anything that is not well-formed, is left to the decoder.
    std::size_t units = ascii;
    std::uint32_t largest = 0x7F;
    for (std::size_t i = ascii; i < n; ++units) {
        const unsigned char b = p[i];
        std::uint32_t c;
        if (b < 0x80) {
            c = b;
            i += 1;
        } else if (b >= 0xC2 && b < 0xE0 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            c = (b & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu);
            i += 2;
        } else if (b >= 0xE0 && b < 0xF0 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
            c = (b & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
            if (c < 0x800 || (c >= 0xD800 && c < 0xE000)) return new_text(text);
            i += 3;
        } else {
            return new_text(text);
        }
        if (c > largest) largest = c;
    }
    PyRef s = must(PyUnicode_New(static_cast<Py_ssize_t>(units), largest));
    const auto write = [&](auto* out) {
        for (std::size_t i = 0; i < n;) {
            const unsigned char b = p[i];
            if (b < 0x80) {
                *out++ = b;
                i += 1;
            } else if (b < 0xE0) {
                *out++ = static_cast<std::remove_reference_t<decltype(*out)>>((b & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu));
                i += 2;
            } else {
                *out++ = static_cast<std::remove_reference_t<decltype(*out)>>((b & 0x0Fu) << 12 |
                                                                               (p[i + 1] & 0x3Fu) << 6 |
                                                                               (p[i + 2] & 0x3Fu));
                i += 3;
            }
        }
    };
    if (largest < 0x100)
        write(PyUnicode_1BYTE_DATA(s.get()));
    else
        write(PyUnicode_2BYTE_DATA(s.get()));
    return s;
}


void append_optional_quoted(std::string& out, std::optional<std::string_view> text) {
    if (!text) {
        out += "None";
        return;
    }
    out += "Some(";
    append_debug_quoted(out, *text);
    out += ')';
}

void append_quoted(std::string& out, std::optional<std::string_view> text) {
    append_debug_quoted(out, text.value_or(std::string_view()));
}

// ---- Interval ---------------------------------------------------------------

bool interval_equal(const IntervalRecord& a, const IntervalRecord& b) { return a == b; }

PyRef interval_text(const IntervalRecord& r, std::size_t slot) { return new_optional_text(r.get(slot)); }

PyRef interval_repr(const IntervalRecord& r) {
    std::string out = "Interval(date_start=";
    append_quoted(out, r.get(date_start));
    out += ", date_end=";
    append_optional_quoted(out, r.get(date_end));
    out += ", start_amount=";
    append_quoted(out, r.get(start_amount));
    out += ", end_amount=";
    append_optional_quoted(out, r.get(end_amount));
    out += ')';
    return new_text(out);
}

constexpr auto interval_getter = getter_slot<Class::Interval, IntervalRecord, interval_text>;

PyGetSetDef interval_getset[] = {
    {"date_start", interval_getter, nullptr, nullptr, slot_closure(date_start)},
    {"date_end", interval_getter, nullptr, nullptr, slot_closure(date_end)},
    {"start_amount", interval_getter, nullptr, nullptr, slot_closure(start_amount)},
    {"end_amount", interval_getter, nullptr, nullptr, slot_closure(end_amount)},
    {"total_income", interval_getter, nullptr, nullptr, slot_closure(total_income)},
    {"total_expense", interval_getter, nullptr, nullptr, slot_closure(total_expense)},
    {},
};

PyType_Slot interval_slots[] = {
    {Py_tp_base, &PyBaseObject_Type},
    {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_record<IntervalRecord>)},
    {Py_tp_getset, interval_getset},
    {Py_tp_repr, reinterpret_cast<void*>(unary_slot<Class::Interval, IntervalRecord, interval_repr>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(richcompare_slot<Class::Interval, IntervalRecord, interval_equal>)},
    {0, nullptr},
};

PyType_Spec interval_type = {
    "builtins.Interval", sizeof(RecordObject<IntervalRecord>), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, interval_slots,
};

// ---- Account ----------------------------------------------------------------

bool account_equal(const AccountRecord& a, const AccountRecord& b) {
    return a.number == b.number && a.intervals == b.intervals;
}

PyRef account_number(const AccountRecord& r, std::size_t) { return new_text(r.number); }

// A new list of new Interval objects, each holding a copy of one record:
// nothing the caller does with them reaches the account.
PyRef account_intervals(const AccountRecord& r, std::size_t) {
    PyRef list = must(PyList_New(static_cast<Py_ssize_t>(r.intervals.size())));
    for (std::size_t i = 0; i < r.intervals.size(); ++i) {
        PyRef interval = alloc_instance(Class::Interval, IntervalRecord(r.intervals[i]));
        if (!interval) return {};
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), interval.release());
    }
    return list;
}

PyRef account_repr(const AccountRecord& r) {
    std::string out = "Account(number=";
    append_debug_quoted(out, r.number);
    out += ", intervals=[...";
    out += std::to_string(r.intervals.size());
    out += "])";
    return new_text(out);
}

PyGetSetDef account_getset[] = {
    {"number", getter_slot<Class::Account, AccountRecord, account_number>, nullptr, nullptr, nullptr},
    {"intervals", getter_slot<Class::Account, AccountRecord, account_intervals>, nullptr, nullptr, nullptr},
    {},
};

PyType_Slot account_slots[] = {
    {Py_tp_base, &PyBaseObject_Type},
    {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_record<AccountRecord>)},
    {Py_tp_getset, account_getset},
    {Py_tp_repr, reinterpret_cast<void*>(unary_slot<Class::Account, AccountRecord, account_repr>)},
    {Py_tp_richcompare, reinterpret_cast<void*>(richcompare_slot<Class::Account, AccountRecord, account_equal>)},
    {0, nullptr},
};

PyType_Spec account_type = {
    "builtins.Account", sizeof(RecordObject<AccountRecord>), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, account_slots,
};

// ---- Document ---------------------------------------------------------------

// The class's own attribute order; it differs from the core's field order.
constexpr std::array<DocumentField, document_field_count> document_attribute_order = {
    DocumentField::doc_number,
    DocumentField::doc_type,
    DocumentField::doc_date,
    DocumentField::amount,
    DocumentField::purpose,
    DocumentField::payment_type,
    DocumentField::ordering,
    DocumentField::counterparty_inn,
    DocumentField::counterparty_kpp,
    DocumentField::counterparty_bic,
    DocumentField::counterparty_bank1,
    DocumentField::counterparty_account,
    DocumentField::counterparty,
    DocumentField::counterparty_1,
    DocumentField::counterparty_ras_account,
    DocumentField::counterparty_cor_account,
    DocumentField::outcome_date,
    DocumentField::payee_inn,
    DocumentField::payee,
    DocumentField::payee_account,
    DocumentField::payee_kpp,
    DocumentField::payee_bic,
    DocumentField::payee_bank1,
    DocumentField::payee_ras_account,
    DocumentField::payee_cor_account,
    DocumentField::income_date,
    DocumentField::counterparty_2,
    DocumentField::counterparty_3,
    DocumentField::counterparty_4,
    DocumentField::counterparty_bank2,
    DocumentField::payee_1,
    DocumentField::payee_2,
    DocumentField::payee_3,
    DocumentField::payee_4,
    DocumentField::payee_bank2,
    DocumentField::payment_kind,
    DocumentField::payment_deadline,
    DocumentField::uin,
    DocumentField::purpose_code,
    DocumentField::purpose_1,
    DocumentField::purpose_2,
    DocumentField::purpose_3,
    DocumentField::purpose_4,
    DocumentField::purpose_5,
    DocumentField::purpose_6,
    DocumentField::compiler_status,
    DocumentField::kbk,
    DocumentField::okato,
    DocumentField::tax_basis,
    DocumentField::tax_period,
    DocumentField::tax_number,
    DocumentField::tax_date,
    DocumentField::tax_type,
};

constexpr bool is_permutation_of_fields(const std::array<DocumentField, document_field_count>& order) {
    std::array<bool, document_field_count> seen{};
    for (DocumentField f : order) {
        const auto i = static_cast<std::size_t>(f);
        if (i >= document_field_count || seen[i]) return false;
        seen[i] = true;
    }
    return true;
}
static_assert(is_permutation_of_fields(document_attribute_order));

// Field by field, as their texts compare: a date or an amount has one text.
bool document_equal(const DocumentRecord& a, const DocumentRecord& b) { return a.document == b.document; }

// The text of a field: its slot, or the text form of a typed value, made in
// `scratch`.
std::optional<std::string_view> field_text(const Document& d, DocumentField f, std::string& scratch) {
    switch (f) {
        case DocumentField::doc_date: return text_form(d.doc_date, scratch);
        case DocumentField::outcome_date: return text_form(d.outcome_date, scratch);
        case DocumentField::income_date: return text_form(d.income_date, scratch);
        case DocumentField::amount: return text_form(d.amount, scratch);
        default: return d.text(f);
    }
}

// A new reference to the str of a present text, made on its first read.
PyRef document_text(const DocumentRecord& r, std::size_t slot) {
    std::string scratch;
    const std::optional<std::string_view> text = field_text(r.document, static_cast<DocumentField>(slot), scratch);
    if (!text) return PyRef::borrow(Py_None);
    if (!r.texts || !r.texts->shares(slot)) return make_str(*text);
    const std::size_t hash = r.texts->hash(*text);
    if (PyObject* found = r.texts->find(slot, *text, hash)) return PyRef::borrow(found);
    return r.texts->add(*text, hash);
}

// The getter of the 53 document attributes. A read of a filled instance
// that finds its text made already, or its field absent, stays out of the
// entry guard: the guard's thread-local attach count costs more than such
// a read on 32-bit x86. Everything else takes the guarded way.
PyObject* document_getter(PyObject* self, void* closure) noexcept {
    try {
        if (Py_TYPE(self) == class_type_object(Class::Document) && is_filled(self)) [[likely]] {
            const DocumentRecord& r = record_of<DocumentRecord>(self);
            std::string scratch;
            const auto field = static_cast<DocumentField>(closure_slot(closure));
            const std::optional<std::string_view> text = field_text(r.document, field, scratch);
            if (!text) {
                Py_INCREF(Py_None);
                return Py_None;
            }
            const auto slot = static_cast<std::size_t>(field);
            if (r.texts && r.texts->shares(slot)) {
                const std::size_t hash = r.texts->hash(*text);
                if (PyObject* found = r.texts->find(slot, *text, hash)) {
                    Py_INCREF(found);
                    return found;
                }
                return guard_object([&] { return r.texts->add(*text, hash); });
            }
            return guard_object([&] { return make_str(*text); });
        }
    } catch (...) {
        // Only a failure to format a typed text (memory) gets here.
        AttachedScope attached;
        raise_current_failure();
        return nullptr;
    }
    return getter_slot<Class::Document, DocumentRecord, document_text>(self, closure);
}

PyRef document_repr(const DocumentRecord& r) {
    std::string scratch;
    auto text = [&](DocumentField f) { return field_text(r.document, f, scratch); };
    std::string out = "Document(doc_number=";
    append_quoted(out, text(DocumentField::doc_number));
    out += ", doc_type=";
    append_quoted(out, text(DocumentField::doc_type));
    out += ", doc_date=";
    append_quoted(out, text(DocumentField::doc_date));
    out += ", amount=";
    append_quoted(out, text(DocumentField::amount));
    out += ')';
    return new_text(out);
}

// Attribute names come from the field table; its names are literals, so
// their data is NUL-terminated.
std::array<PyGetSetDef, document_field_count + 1> make_document_getset() {
    std::array<PyGetSetDef, document_field_count + 1> getset{};
    for (std::size_t i = 0; i < document_field_count; ++i) {
        const DocumentField field = document_attribute_order[i];
        getset[i] = {field_info(field).name.data(), document_getter, nullptr, nullptr,
                     slot_closure(static_cast<std::size_t>(field))};
    }
    return getset;
}

std::array<PyGetSetDef, document_field_count + 1> document_getset = make_document_getset();

PyType_Slot document_slots[] = {
    {Py_tp_base, &PyBaseObject_Type},
    {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_record<DocumentRecord>)},
    {Py_tp_getset, document_getset.data()},
    {Py_tp_repr, reinterpret_cast<void*>(unary_slot<Class::Document, DocumentRecord, document_repr>)},
    {Py_tp_richcompare,
     reinterpret_cast<void*>(richcompare_slot<Class::Document, DocumentRecord, document_equal>)},
    {0, nullptr},
};

PyType_Spec document_type = {
    "builtins.Document", sizeof(RecordObject<DocumentRecord>), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, document_slots,
};

// ---- Statement --------------------------------------------------------------

enum StatementSlot : std::size_t { header_slot, accounts_slot, documents_slot, warnings_slot };

PyRef statement_encoding(const StatementRecord& r, std::size_t) { return new_text(r.encoding); }

// The containers made by the conversion, the same objects on every read.
PyRef statement_container(const StatementRecord& r, std::size_t slot) {
    switch (static_cast<StatementSlot>(slot)) {
        case header_slot:
            return r.header.clone();
        case accounts_slot:
            return r.accounts.clone();
        case documents_slot:
            return r.documents.clone();
        case warnings_slot:
            return r.warnings.clone();
    }
    internal_failure("unknown Statement attribute");
}

PyRef statement_repr(const StatementRecord& r) {
    std::string out = "Statement(encoding=";
    append_debug_quoted(out, r.encoding);
    out += ", documents=[...";
    out += std::to_string(r.document_count);
    out += "], warnings=[...";
    out += std::to_string(r.warning_count);
    out += "])";
    return new_text(out);
}

constexpr auto statement_getter = getter_slot<Class::Statement, StatementRecord, statement_container>;

PyGetSetDef statement_getset[] = {
    {"encoding", getter_slot<Class::Statement, StatementRecord, statement_encoding>, nullptr, nullptr, nullptr},
    {"header", statement_getter, nullptr, nullptr, slot_closure(header_slot)},
    {"accounts", statement_getter, nullptr, nullptr, slot_closure(accounts_slot)},
    {"documents", statement_getter, nullptr, nullptr, slot_closure(documents_slot)},
    {"warnings", statement_getter, nullptr, nullptr, slot_closure(warnings_slot)},
    {},
};

PyType_Slot statement_slots[] = {
    {Py_tp_base, &PyBaseObject_Type},
    {Py_tp_new, reinterpret_cast<void*>(refuse_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_record<StatementRecord>)},
    {Py_tp_getset, statement_getset},
    {Py_tp_repr, reinterpret_cast<void*>(unary_slot<Class::Statement, StatementRecord, statement_repr>)},
    {0, nullptr},
};

PyType_Spec statement_type = {
    "builtins.Statement", sizeof(RecordObject<StatementRecord>), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, statement_slots,
};

}  // namespace

SharedTexts::~SharedTexts() {
    for (const Slot& slot : slots_)
        if (slot.object) release_reference(slot.object);
}

PyObject* SharedTexts::find(std::size_t field, std::string_view text, std::size_t hash) noexcept {
    FieldCount& count = fields_[field];
    if (++count.lookups == judged_after) count.alone = count.found * 4 < judged_after * kept_if_found_of_four;
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (!slot.object) return nullptr;
        if (slot.hash == hash && slot.length == text.size() &&
            std::string_view(bytes_).substr(slot.offset, slot.length) == text) {
            ++count.found;
            return slot.object;
        }
    }
}

PyRef SharedTexts::add(std::string_view text, std::size_t hash) {
    PyRef object = make_str(text);
    if (bytes_.size() > UINT32_MAX - text.size()) return object;  // offsets are 32-bit: not kept
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();  // at most three quarters full
    const auto offset = static_cast<std::uint32_t>(bytes_.size());
    bytes_.append(text);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].object) i = (i + 1) & mask;
    slots_[i] = Slot{hash, offset, static_cast<std::uint32_t>(text.size()), object.clone().release()};
    ++used_;
    return object;
}

void SharedTexts::grow() {
    std::vector<Slot> bigger(slots_.empty() ? 1024 : slots_.size() * 2, Slot{0, 0, 0, nullptr});
    const std::size_t mask = bigger.size() - 1;
    for (const Slot& slot : slots_) {
        if (!slot.object) continue;
        std::size_t i = slot.hash & mask;
        while (bigger[i].object) i = (i + 1) & mask;
        bigger[i] = slot;
    }
    slots_.swap(bigger);
}

TypeDescription record_type_description(Class c) {
    switch (c) {
        case Class::Interval:
            return {&interval_type, {}};
        case Class::Account:
            return {&account_type, {}};
        case Class::Document:
            return {&document_type, {}};
        case Class::Statement:
            return {&statement_type, {}};
        default:
            break;
    }
    internal_failure("not a record class");
}

PyRef new_account(AccountRecord&& record) { return alloc_instance(Class::Account, std::move(record)); }
PyRef new_document(DocumentRecord&& record) { return alloc_instance(Class::Document, std::move(record)); }
PyRef new_statement(StatementRecord&& record) { return alloc_instance(Class::Statement, std::move(record)); }

}  // namespace kalvorn::py
