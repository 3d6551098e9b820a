// File: model.h
// The records of one parsed statement: Statement, Account, Interval,
// Document and Warning, and the table of the 53 document fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/date.h"
#include "parser/decimal.h"
#include "parser/field_index.h"
#include "parser/internal_error.h"
#include "parser/string_map.h"

namespace kalvorn {

// ---------------------------------------------------------------------------
// Document fields, in declaration order. The order is also the order in
// which the first missing required field is reported.

enum class DocumentField : std::uint8_t {
    doc_number,
    doc_type,
    payment_type,
    doc_date,
    purpose,
    ordering,
    amount,
    counterparty_inn,
    counterparty_kpp,
    counterparty_bic,
    counterparty_bank1,
    counterparty_account,
    counterparty,
    counterparty_1,
    outcome_date,
    counterparty_ras_account,
    counterparty_cor_account,
    payee_inn,
    payee,
    payee_account,
    payee_kpp,
    payee_bic,
    payee_bank1,
    payee_ras_account,
    payee_cor_account,
    income_date,
    counterparty_2,
    counterparty_3,
    counterparty_4,
    counterparty_bank2,
    payee_1,
    payee_2,
    payee_3,
    payee_4,
    payee_bank2,
    payment_kind,
    payment_deadline,
    uin,
    purpose_code,
    purpose_1,
    purpose_2,
    purpose_3,
    purpose_4,
    purpose_5,
    purpose_6,
    compiler_status,
    kbk,
    okato,
    tax_basis,
    tax_period,
    tax_number,
    tax_date,
    tax_type,};

inline constexpr std::size_t document_field_count = 53;

using DocumentFieldInfo = FieldInfo;

inline constexpr std::array<DocumentFieldInfo, document_field_count> document_fields = {{
    {"Номер", "doc_number", FieldKind::Text, true},
    {"СекцияДокумент", "doc_type", FieldKind::Text, true},
    {"ВидОплаты", "payment_type", FieldKind::Text, false},
    {"Дата", "doc_date", FieldKind::Date, true},
    {"НазначениеПлатежа", "purpose", FieldKind::Text, true},
    {"Очередность", "ordering", FieldKind::Text, false},
    {"Сумма", "amount", FieldKind::Amount, true},
    {"ПлательщикИНН", "counterparty_inn", FieldKind::Text, true},
    {"ПлательщикКПП", "counterparty_kpp", FieldKind::Text, false},
    {"ПлательщикБИК", "counterparty_bic", FieldKind::Text, true},
    {"ПлательщикБанк1", "counterparty_bank1", FieldKind::Text, true},
    {"ПлательщикСчет", "counterparty_account", FieldKind::Text, true},
    {"Плательщик", "counterparty", FieldKind::Text, false},
    {"Плательщик1", "counterparty_1", FieldKind::Text, false},
    {"ДатаСписано", "outcome_date", FieldKind::Date, false},
    {"ПлательщикРасчСчет", "counterparty_ras_account", FieldKind::Text, false},
    {"ПлательщикКорсчет", "counterparty_cor_account", FieldKind::Text, false},
    {"ПолучательИНН", "payee_inn", FieldKind::Text, true},
    {"Получатель", "payee", FieldKind::Text, false},
    {"ПолучательСчет", "payee_account", FieldKind::Text, true},
    {"ПолучательКПП", "payee_kpp", FieldKind::Text, false},
    {"ПолучательБИК", "payee_bic", FieldKind::Text, true},
    {"ПолучательБанк1", "payee_bank1", FieldKind::Text, true},
    {"ПолучательРасчСчет", "payee_ras_account", FieldKind::Text, false},
    {"ПолучательКорсчет", "payee_cor_account", FieldKind::Text, false},
    {"ДатаПоступило", "income_date", FieldKind::Date, false},
    {"Плательщик2", "counterparty_2", FieldKind::Text, false},
    {"Плательщик3", "counterparty_3", FieldKind::Text, false},
    {"Плательщик4", "counterparty_4", FieldKind::Text, false},
    {"ПлательщикБанк2", "counterparty_bank2", FieldKind::Text, false},
    {"Получатель1", "payee_1", FieldKind::Text, false},
    {"Получатель2", "payee_2", FieldKind::Text, false},
    {"Получатель3", "payee_3", FieldKind::Text, false},
    {"Получатель4", "payee_4", FieldKind::Text, false},
    {"ПолучательБанк2", "payee_bank2", FieldKind::Text, false},
    {"ВидПлатежа", "payment_kind", FieldKind::Text, false},
    {"СрокПлатежа", "payment_deadline", FieldKind::Text, false},
    {"Код", "uin", FieldKind::Text, false},
    {"КодНазПлатежа", "purpose_code", FieldKind::Text, false},
    {"НазначениеПлатежа1", "purpose_1", FieldKind::Text, false},
    {"НазначениеПлатежа2", "purpose_2", FieldKind::Text, false},
    {"НазначениеПлатежа3", "purpose_3", FieldKind::Text, false},
    {"НазначениеПлатежа4", "purpose_4", FieldKind::Text, false},
    {"НазначениеПлатежа5", "purpose_5", FieldKind::Text, false},
    {"НазначениеПлатежа6", "purpose_6", FieldKind::Text, false},
    {"СтатусСоставителя", "compiler_status", FieldKind::Text, false},
    {"ПоказательКБК", "kbk", FieldKind::Text, false},
    {"ОКАТО", "okato", FieldKind::Text, false},
    {"ПоказательОснования", "tax_basis", FieldKind::Text, false},
    {"ПоказательПериода", "tax_period", FieldKind::Text, false},
    {"ПоказательНомера", "tax_number", FieldKind::Text, false},
    {"ПоказательДаты", "tax_date", FieldKind::Text, false},
    {"ПоказательТипа", "tax_type", FieldKind::Text, false},}};
static_assert(document_fields.size() == static_cast<std::size_t>(DocumentField::tax_type) + 1);

constexpr const DocumentFieldInfo& field_info(DocumentField f) noexcept {
    return document_fields[static_cast<std::size_t>(f)];
}

// ---------------------------------------------------------------------------
// A fixed set of optional texts kept in one heap block: the slots' spans
// and then the texts. A record with dozens of short optional texts would
// otherwise pay a string header for each, and moving the record moves one
// pointer.

namespace internal {
struct FreeBlock {
    void operator()(void* p) const noexcept { ::operator delete(p); }
};
}  // namespace internal

template <std::size_t N>
class PackedTexts {
public:
    PackedTexts() noexcept = default;
    PackedTexts(PackedTexts&&) noexcept = default;
    PackedTexts& operator=(PackedTexts&&) noexcept = default;
    PackedTexts(const PackedTexts& other) { *this = other; }
    PackedTexts& operator=(const PackedTexts& other) {
        if (this != &other) {
            PackedTexts copy;
            if (other.block_) copy.copy_from(other, other.buffer_size());
            *this = std::move(copy);
        }
        return *this;
    }

    bool has(std::size_t i) const noexcept { return block_ && span(i).length != absent; }

    std::optional<std::string_view> get(std::size_t i) const noexcept {
        if (!block_) return std::nullopt;
        const Span s = span(i);
        if (s.length == absent) return std::nullopt;
        return std::string_view(text_base() + s.offset, s.length);
    }

    // Sets text i; a text set twice keeps only the later one visible.
    void set(std::size_t i, std::string_view text) {
        const std::size_t used = buffer_size();
        check(text.size() <= limit && used <= limit - text.size(), "capacity overflow");
        if (!block_ || header()->capacity - used < text.size()) grow_to(grown(used + text.size()));
        std::memcpy(text_base() + used, text.data(), text.size());
        set_span(i, Span{used, text.size()});
        header()->size = used + text.size();
    }

    // Room for `bytes` bytes of text in all.
    void reserve(std::size_t bytes) {
        if (!block_ || header()->capacity < bytes) grow_to(bytes);
    }

    std::size_t buffer_size() const noexcept { return block_ ? header()->size : 0; }

    friend bool operator==(const PackedTexts& a, const PackedTexts& b) noexcept {
        for (std::size_t i = 0; i < N; ++i)
            if (a.get(i) != b.get(i)) return false;
        return true;
    }

private:
    // Out of line: inlined, it lets g++ see one allocation's size and warn
    // about copies guarded by a capacity test it cannot follow.
    [[gnu::noinline]] void grow_to(std::size_t bytes) {
        check(bytes <= limit, "capacity overflow");
        PackedTexts bigger;
        if (block_) {
            bigger.copy_from(*this, bytes);
        } else {
            bigger.allocate(bytes);
        }
        *this = std::move(bigger);
    }

    // A new block of `capacity` bytes holding the texts of `other`.
    void copy_from(const PackedTexts& other, std::size_t capacity) {
        allocate(capacity);
        std::memcpy(text_base(), other.text_base(), other.buffer_size());
        header()->size = other.buffer_size();
        for (std::size_t i = 0; i < N; ++i) set_span(i, other.span(i));
    }

    // A block's spans are 32-bit while its texts fit in 4 GiB, and as wide
    // as the platform's sizes beyond, so that the texts may take all the
    // room one object can have while the common record stays small.
    struct Span {
        std::size_t offset;
        std::size_t length;  // `absent` (all ones) for a text not set
    };
    struct NarrowSpan {
        std::uint32_t offset;
        std::uint32_t length;
    };
    struct Header {
        std::size_t size;      // text bytes used
        std::size_t capacity;  // text bytes allocated
        bool wide;
    };
    static constexpr std::size_t absent = SIZE_MAX;
    static constexpr std::uint32_t narrow_absent = UINT32_MAX;
    static constexpr std::size_t narrow_limit = UINT32_MAX - 1;

    static constexpr std::size_t head_bytes(bool wide) noexcept {
        return sizeof(Header) + N * (wide ? sizeof(Span) : sizeof(NarrowSpan));
    }
    static constexpr std::size_t limit = internal::max_list_bytes - head_bytes(true);

    Header* header() const noexcept { return static_cast<Header*>(block_.get()); }
    char* spans_base() const noexcept { return static_cast<char*>(block_.get()) + sizeof(Header); }
    char* text_base() const noexcept { return static_cast<char*>(block_.get()) + head_bytes(header()->wide); }

    Span span(std::size_t i) const noexcept {
        if (header()->wide) return reinterpret_cast<const Span*>(spans_base())[i];
        const NarrowSpan s = reinterpret_cast<const NarrowSpan*>(spans_base())[i];
        return Span{s.offset, s.length == narrow_absent ? absent : s.length};
    }
    void set_span(std::size_t i, Span s) noexcept {
        if (header()->wide) {
            reinterpret_cast<Span*>(spans_base())[i] = s;
        } else {
            // Narrow: every offset and length is below the capacity.
            reinterpret_cast<NarrowSpan*>(spans_base())[i] = NarrowSpan{
                static_cast<std::uint32_t>(s.offset),
                s.length == absent ? narrow_absent : static_cast<std::uint32_t>(s.length)};
        }
    }

    static std::size_t grown(std::size_t need) noexcept {
        const std::size_t doubled = need <= limit / 2 ? need * 2 : limit;
        return doubled < 64 ? 64 : doubled;
    }

    // A new block, every slot absent.
    void allocate(std::size_t capacity) {
        check(capacity <= limit, "capacity overflow");
        const bool wide = capacity > narrow_limit;
        block_.reset(::operator new(head_bytes(wide) + capacity));
        Header* h = header();
        h->size = 0;
        h->capacity = capacity;
        h->wide = wide;
        // All ones: every length `absent`, in either width.
        std::memset(spans_base(), 0xFF, head_bytes(wide) - sizeof(Header));
    }

    std::unique_ptr<void, internal::FreeBlock> block_;
};

// ---------------------------------------------------------------------------

// One payment document. Text fields live in `texts`, indexed by field
// number; the slots of the four typed fields stay absent there.
struct Document {
    PackedTexts<document_field_count> texts;
    Date doc_date{};
    Decimal amount{};
    std::optional<Date> outcome_date;
    std::optional<Date> income_date;

    std::optional<std::string_view> text(DocumentField f) const noexcept {
        return texts.get(static_cast<std::size_t>(f));
    }

    // Field by field, as they would be shown: amounts by their
    // representation, so that 1.0 and 1.00 differ.
    friend bool operator==(const Document&, const Document&) = default;
};

// One balance interval of an account section.
struct Interval {
    Date date_start{};
    std::optional<Date> date_end;
    std::optional<Decimal> total_income;
    std::optional<Decimal> total_expense;
    Decimal start_amount{};
    std::optional<Decimal> end_amount;

    // By representation; an account's repeats are found by value instead.
    friend bool operator==(const Interval&, const Interval&) = default;
};

// An account's intervals: sorted by start date, equal start dates in
// arrival order, no two equal in every field by value. A new interval is
// appended, and the appended ones are sorted in at the first read that
// needs the order, so that filing n intervals costs n log n in any order of
// arrival; sizes are always exact. Repeats are found through an index of
// each interval's fields by value, hashed under keys of the list's own.
// A read may sort, so one thread at a time reads a list, as with the rest
// of a statement.
class IntervalList {
public:
    using const_iterator = std::vector<Interval>::const_iterator;

    // Adds the interval unless one held equals it in every field, amounts
    // by value; says whether it was added.
    bool add(const Interval& interval);

    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }

    const Interval& operator[](std::size_t i) const noexcept { return sorted()[i]; }
    const_iterator begin() const noexcept { return sorted().begin(); }
    const_iterator end() const noexcept { return sorted().end(); }
    const std::vector<Interval>& sorted() const noexcept {
        if (pending_ != 0) sort_in();
        return items_;
    }

    // Drops every interval and the index, giving their memory back.
    void clear() noexcept;

    // By representation, like Interval's own equality.
    friend bool operator==(const IntervalList& a, const IntervalList& b) noexcept {
        return a.sorted() == b.sorted();
    }

private:
    void sort_in() const noexcept;

    // Sorted, then the last `pending_` intervals in arrival order.
    mutable std::vector<Interval> items_;
    mutable std::size_t pending_ = 0;
    // Each interval's fields by value, fixed-width, in arrival order; the
    // index's entry numbers point into it.
    std::string keys_;
    TextIndex index_;
};

struct Account {
    std::string number;
    IntervalList intervals;  // never empty
};

struct Warning {
    std::uint32_t lineno;
    std::string message;
};

struct Statement {
    StringMap header;
    OrderedTextMap<Account> accounts;
    std::vector<Document> documents;
    std::vector<Warning> warnings;
    bool utf8_input = false;
};

void add_document(Statement& statement, Document document);
void add_warning(Statement& statement, std::uint32_t lineno, std::string message);

}  // namespace kalvorn
