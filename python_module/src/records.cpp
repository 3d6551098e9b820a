// File: records.cpp
// The result classes. Every attribute is a getter without setter; texts
// become new str objects on every read, the Statement's containers are
// handed out as they are, and Account.intervals makes new Interval objects
// on every read.
#include "records.h"

#include <array>
#include <cstdint>
#include <string>

#include "classes.h"
#include "guard.h"
#include "parser/unicode.h"
#include "slots.h"
#include "text.h"

namespace kalvorn::py {

namespace {

// ---- shared pieces ---------------------------------------------------------

void append_optional_quoted(std::string& out, std::optional<std::string_view> text) {
    // An absent text prints as None and a present one as Some("…"). For example, an interval with
    // no end date shows date_end=None.
    if (!text) {
        out += "None";
        return;
    }
    out += "Some(";
    append_debug_quoted(out, *text);
    out += ')';
}

// An absent text prints as "" here, the same as a present empty text, so a repr does not tell
// those two cases apart.
void append_quoted(std::string& out, std::optional<std::string_view> text) {
    append_debug_quoted(out, text.value_or(std::string_view()));
}

// ---- Interval ---------------------------------------------------------------

bool interval_equal(const IntervalRecord& a, const IntervalRecord& b) { return a == b; }

// `slot` comes from the getter's closure and picks which of the interval's fields is read.
PyRef interval_text(const IntervalRecord& r, std::size_t slot) { return new_optional_record_text(r.get(slot)); }

// The repr shows four of the six fields; total_income and total_expense are left out.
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

// One getter serves all six attributes; slot_closure carries the field number that reaches
// interval_text as `slot`.
constexpr auto interval_getter = getter_slot<Class::Interval, IntervalRecord, interval_text>;

// No setters are given, so every attribute is read-only. The empty entry ends the table.
PyGetSetDef interval_getset[] = {
    {"date_start", interval_getter, nullptr, nullptr, slot_closure(date_start)},
    {"date_end", interval_getter, nullptr, nullptr, slot_closure(date_end)},
    {"start_amount", interval_getter, nullptr, nullptr, slot_closure(start_amount)},
    {"end_amount", interval_getter, nullptr, nullptr, slot_closure(end_amount)},
    {"total_income", interval_getter, nullptr, nullptr, slot_closure(total_income)},
    {"total_expense", interval_getter, nullptr, nullptr, slot_closure(total_expense)},
    {},
};

// refuse_new together with Py_TPFLAGS_DISALLOW_INSTANTIATION means instances come only from
// alloc_instance on the C++ side, never from calling the class.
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

// The "builtins." prefix gives the class __module__ "builtins" and __name__ "Interval"; each
// instance is sized for the record it carries.
PyType_Spec interval_type = {
    "builtins.Interval", sizeof(RecordObject<IntervalRecord>), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, interval_slots,
};

// ---- Account ----------------------------------------------------------------

bool account_equal(const AccountRecord& a, const AccountRecord& b) {
    // Two accounts are equal when their numbers match and their interval lists match element by
    // element.
    return a.number == b.number && a.intervals == b.intervals;
}

// The slot argument is unused because this getter serves only one attribute.
PyRef account_number(const AccountRecord& r, std::size_t) { return new_record_text(r.number); }

// A new list of new Interval objects, each holding a copy of one record:
// nothing the caller does with them reaches the account.
PyRef account_intervals(const AccountRecord& r, std::size_t) {
    // The list is made at its final size and each item is stored with PyList_SET_ITEM, which takes
    // over the reference. If one allocation fails, the empty handle is returned and the list is
    // dropped.
    PyRef list = must(PyList_New(static_cast<Py_ssize_t>(r.intervals.size())));
    for (std::size_t i = 0; i < r.intervals.size(); ++i) {
        // The record is copied out of the account, so the account keeps its own intervals.
        PyRef interval = alloc_instance(Class::Interval, IntervalRecord(r.intervals[i]));
        if (!interval) return {};
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), interval.release());
    }
    return list;
}

// Only the interval count is shown; an account with two intervals prints intervals=[...2].
PyRef account_repr(const AccountRecord& r) {
    std::string out = "Account(number=";
    append_debug_quoted(out, r.number);
    out += ", intervals=[...";
    out += std::to_string(r.intervals.size());
    out += "])";
    return new_text(out);
}

// Each attribute has its own getter, so no closure is needed.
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

// Fails if a field index is out of range or appears twice. With the array exactly
// document_field_count long and no repeats, every field appears once, so each has one attribute.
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
bool document_equal(const DocumentRecord& a, const DocumentRecord& b) { return a == b; }

// The text of a field: its slot, or the text form of a typed value, made in
// `scratch`.
std::optional<std::string_view> field_text(const Document& d, DocumentField f, std::string& scratch) {
    switch (f) {
        // The three dates and the amount are typed values; their text is built in `scratch`, and
        // the returned view points into it.
        case DocumentField::doc_date: return text_form(d.doc_date, scratch);
        case DocumentField::outcome_date: return text_form(d.outcome_date, scratch);
        case DocumentField::income_date: return text_form(d.income_date, scratch);
        case DocumentField::amount: return text_form(d.amount, scratch);
        default: return d.text(f);
    }
}

// A new str on every read: nothing is kept between reads.
PyRef document_text(const DocumentRecord& r, std::size_t slot) {
    // `scratch` must outlive the view that field_text returns; it does, because the str is made
    // before this function returns.
    std::string scratch;
    return new_optional_record_text(field_text(r, static_cast<DocumentField>(slot), scratch));
}

constexpr auto document_getter = getter_slot<Class::Document, DocumentRecord, document_text>;

// All four lookups share one `scratch`. Each view is appended to `out` before the next lookup
// overwrites scratch, so the calls cannot be gathered first and appended later.
PyRef document_repr(const DocumentRecord& r) {
    std::string scratch;
    auto text = [&](DocumentField f) { return field_text(r, f, scratch); };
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
    // The array has one more entry than there are fields; that entry stays zeroed and ends the
    // table.
    std::array<PyGetSetDef, document_field_count + 1> getset{};
    for (std::size_t i = 0; i < document_field_count; ++i) {
        const DocumentField field = document_attribute_order[i];
        // The closure carries the core's field number, not the attribute's position, so the getter
        // reads the right field whatever order the attributes are listed in.
        getset[i] = {field_info(field).name.data(), document_getter, nullptr, nullptr,
                     slot_closure(static_cast<std::size_t>(field))};
    }
    return getset;
}

// Filled during static initialisation. document_slots stores a pointer to this array's data, which
// stays valid because the array is static.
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

// The encoding text becomes a new str on each read.
PyRef statement_encoding(const StatementRecord& r, std::size_t) { return new_text(r.encoding); }

// The containers made by the conversion, the same objects on every read.
PyRef statement_container(const StatementRecord& r, std::size_t slot) {
    // clone() adds a reference to the stored container, so changes the caller makes to it are seen
    // on every later read.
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
    // Reached only with a slot outside the four enumerators.
    internal_failure("unknown Statement attribute");
}

// The counts come from the record, not from the containers, so changes made through the documents
// or warnings attribute do not change the repr.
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

// One getter serves all four containers; the closure says which one.
constexpr auto statement_getter = getter_slot<Class::Statement, StatementRecord, statement_container>;

PyGetSetDef statement_getset[] = {
    {"encoding", getter_slot<Class::Statement, StatementRecord, statement_encoding>, nullptr, nullptr, nullptr},
    {"header", statement_getter, nullptr, nullptr, slot_closure(header_slot)},
    {"accounts", statement_getter, nullptr, nullptr, slot_closure(accounts_slot)},
    {"documents", statement_getter, nullptr, nullptr, slot_closure(documents_slot)},
    {"warnings", statement_getter, nullptr, nullptr, slot_closure(warnings_slot)},
    {},
};

// With no richcompare slot, Statement inherits object's comparison, so == compares identity.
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

// Only the four record classes have a spec here; the second member is left empty for each.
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
    // Any other class reaches internal_failure.
    internal_failure("not a record class");
}

// Each factory moves its record into a new instance of its class.
PyRef new_account(AccountRecord&& record) { return alloc_instance(Class::Account, std::move(record)); }
PyRef new_document(DocumentRecord&& record) { return alloc_instance(Class::Document, std::move(record)); }
PyRef new_statement(StatementRecord&& record) { return alloc_instance(Class::Statement, std::move(record)); }

}  // namespace kalvorn::py
