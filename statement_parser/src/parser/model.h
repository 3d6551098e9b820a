// File: model.h
// The records of one parsed statement: Statement, Account, Interval,
// Document and Warning, and the table of the 53 document fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/date.h"
#include "parser/decimal.h"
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

enum class FieldKind : std::uint8_t { Text, Date, Amount };

struct DocumentFieldInfo {
    std::string_view key;   // the section key, compared byte for byte
    std::string_view name;  // the attribute name shown to Python
    FieldKind kind;
    bool required;
};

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
// A fixed set of optional texts kept in one buffer: a record with dozens of
// short optional texts would otherwise pay a string header for each.

template <std::size_t N>
class PackedTexts {
public:
    PackedTexts() noexcept { spans_.fill(Span{0, absent}); }

    bool has(std::size_t i) const noexcept { return spans_[i].length != absent; }

    std::optional<std::string_view> get(std::size_t i) const noexcept {
        const Span s = spans_[i];
        if (s.length == absent) return std::nullopt;
        return std::string_view(buffer_).substr(s.offset, s.length);
    }

    // Sets text i; a text set twice keeps only the later one visible.
    void set(std::size_t i, std::string_view text) {
        check(buffer_.size() <= limit && text.size() <= limit - buffer_.size(), "capacity overflow");
        spans_[i] = Span{static_cast<std::uint32_t>(buffer_.size()),
                         static_cast<std::uint32_t>(text.size())};
        buffer_.append(text);
    }

    void reserve(std::size_t bytes) { buffer_.reserve(bytes); }
    void shrink_to_fit() { buffer_.shrink_to_fit(); }
    std::size_t buffer_size() const noexcept { return buffer_.size(); }

    friend bool operator==(const PackedTexts& a, const PackedTexts& b) noexcept {
        for (std::size_t i = 0; i < N; ++i)
            if (a.get(i) != b.get(i)) return false;
        return true;
    }

private:
    static constexpr std::uint32_t absent = UINT32_MAX;
    static constexpr std::size_t limit = UINT32_MAX - 1;
    struct Span {
        std::uint32_t offset;
        std::uint32_t length;
    };
    std::string buffer_;
    std::array<Span, N> spans_;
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
};

// One balance interval of an account section.
struct Interval {
    Date date_start{};
    std::optional<Date> date_end;
    std::optional<Decimal> total_income;
    std::optional<Decimal> total_expense;
    Decimal start_amount{};
    std::optional<Decimal> end_amount;
};

struct Account {
    std::string number;
    std::vector<Interval> intervals;  // sorted by date_start, never empty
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
