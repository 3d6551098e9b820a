// Document sections: the 53 fields, the warnings and their messages.
#include <gtest/gtest.h>

#include <vector>

#include <sys/mman.h>

#include "parser/sections.h"
#include "test_support.h"

namespace kalvorn {
namespace {

// A statement with one document section made of `lines` (between its
// opening line and "КонецДокумента") followed by a good document section.
std::string statement(const std::vector<std::string>& lines, std::string_view kind = "Платежное поручение") {
    std::string out = "1CClientBankExchange\nВерсияФормата=1.03\nСекцияДокумент=" + std::string(kind) + "\n";
    for (const auto& l : lines) out.append(l).append("\n");
    out += "КонецДокумента\nКонецФайла\n";
    return out;
}

// A line is dropped when its text before the first '=' equals a key exactly. A line without '='
// would be compared whole, since find gives npos.
std::vector<std::string> required_without(std::initializer_list<std::string_view> drop) {
    std::vector<std::string> out;
    for (auto l : testing::required_document_lines) {
        bool keep = true;
        for (auto key : drop)
            if (l.substr(0, l.find('=')) == key) keep = false;
        if (keep) out.emplace_back(l);
    }
    return out;
}

// Extra lines go after the given ones, so a repeated key is read after the required line it
// repeats.
std::vector<std::string> with(std::vector<std::string> lines, std::initializer_list<std::string_view> extra) {
    for (auto l : extra) lines.emplace_back(l);
    return lines;
}

TEST(DocumentSection, RequiredLinesOnly) {
    auto result = testing::parse(statement(required_without({})));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->documents.size(), 1u);
    const Document& d = result->documents[0];
    EXPECT_EQ(d.text(DocumentField::doc_number), "17");
    EXPECT_EQ(d.text(DocumentField::doc_type), "Платежное поручение");
    EXPECT_EQ(iso_date_text(d.doc_date), "2024-02-01");
    EXPECT_EQ(decimal_text(d.amount), "1500.00");
    EXPECT_EQ(d.text(DocumentField::purpose), "Оплата по счёту №5");
    EXPECT_EQ(d.text(DocumentField::payee_bank1), "АО АЛЬФА-БАНК");
    // Neither date pair is among the required lines, so both optional dates stay unset.
    EXPECT_FALSE(d.outcome_date);
    EXPECT_FALSE(d.income_date);
    // Counts the Text-kind fields with no value. Only the required text pairs are set, which
    // leaves 38 of them absent.
    std::size_t absent = 0;
    for (std::size_t n = 0; n < document_field_count; ++n)
        if (document_fields[n].kind == FieldKind::Text && !d.texts.has(n)) ++absent;
    EXPECT_EQ(absent, 38u);
    EXPECT_TRUE(result->warnings.empty());
}

TEST(DocumentSection, OptionalFieldsAsGiven) {
    // The empty kind makes the opening line give an empty doc_type. Плательщик= stores an empty
    // counterparty while payee stays absent. An empty ДатаСписано leaves outcome_date unset
    // without a warning. ПоказательДаты and СрокПлатежа are text fields, so bad dates are kept as
    // written. The later Номер= replaces 17 with an empty string.
    auto result = testing::parse(statement(with(required_without({}), {
        "Плательщик=",
        "ДатаСписано=",
        "ДатаПоступило=03.02.2024",
        "ПоказательДаты=31.02.2024",
        "СрокПлатежа=не дата",
        "Номер=",  // a later line replaces the value
        "Код=0",
        "ПоказательТипа=last",
    }), ""));
    ASSERT_TRUE(result);
    const Document& d = result->documents.at(0);
    EXPECT_EQ(d.text(DocumentField::counterparty), "");  // present and empty
    EXPECT_FALSE(d.text(DocumentField::payee));
    EXPECT_FALSE(d.outcome_date);
    ASSERT_TRUE(d.income_date);
    EXPECT_EQ(iso_date_text(*d.income_date), "2024-02-03");
    EXPECT_EQ(d.text(DocumentField::tax_date), "31.02.2024");
    EXPECT_EQ(d.text(DocumentField::payment_deadline), "не дата");
    EXPECT_EQ(d.text(DocumentField::doc_number), "");
    EXPECT_EQ(d.text(DocumentField::doc_type), "");
    EXPECT_EQ(d.text(DocumentField::uin), "0");
    EXPECT_EQ(d.text(DocumentField::tax_type), "last");
}

struct WarningCase {
    const char* name;
    std::vector<std::string> lines;
    std::string message;
};

class DocumentWarning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(DocumentWarning, BecomesAWarningAtTheEndLine) {
    const WarningCase& c = GetParam();
    auto result = testing::parse(statement(c.lines));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->documents.empty());
    ASSERT_EQ(result->warnings.size(), 1u);
    EXPECT_EQ(result->warnings[0].message, c.message);
    EXPECT_EQ(result->warnings[0].lineno, 4 + c.lines.size());
}

const std::string empty_amount_text =
    "invalid value: string \"\", expected a Decimal type representing a fixed-point number";

// The missing field reported is the first absent one in the required order, so Дата wins over
// Сумма, and Номер over НазначениеПлатежа. A bad value wins over a missing field even when that
// field comes earlier, as with Дата= and no Номер. The amount parser takes no comma, and an
// out-of-range optional date drops the document too.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentWarning,
    ::testing::Values(
        WarningCase{"no_lines", {}, "missing field `Номер`"},
        WarningCase{"no_date_nor_amount", required_without({"Дата", "Сумма"}), "missing field `Дата`"},
        WarningCase{"no_number_nor_purpose", required_without({"Номер", "НазначениеПлатежа"}),
                    "missing field `Номер`"},
        WarningCase{"no_last_required", required_without({"ПолучательБанк1"}), "missing field `ПолучательБанк1`"},
        WarningCase{"empty_date_beats_missing", with(required_without({"Номер", "Дата"}), {"Дата="}),
                    "empty string is not a valid date"},
        WarningCase{"empty_amount", with(required_without({"Сумма"}), {"Сумма="}), empty_amount_text},
        WarningCase{"comma_amount", with(required_without({"Сумма"}), {"Сумма=1,5"}),
                    "invalid value: string \"1,5\", expected a Decimal type representing a fixed-point number"},
        WarningCase{"bad_optional_date", with(required_without({}), {"ДатаПоступило=32.01.2024"}),
                    "input is out of range"}),
    [](const auto& info) { return std::string(info.param.name); });

// The required keys, written out from the rules rather than taken from the
// field table, in the order in which a missing one is reported.
struct RequiredCase {
    const char* name;
    std::string_view key;
    const char* message;
};

const RequiredCase required_cases[] = {
    {"doc_number", "Номер", "missing field `Номер`"},
    {"doc_type", "СекцияДокумент", "missing field `СекцияДокумент`"},
    {"doc_date", "Дата", "missing field `Дата`"},
    {"purpose", "НазначениеПлатежа", "missing field `НазначениеПлатежа`"},
    {"amount", "Сумма", "missing field `Сумма`"},
    {"counterparty_inn", "ПлательщикИНН", "missing field `ПлательщикИНН`"},
    {"counterparty_bic", "ПлательщикБИК", "missing field `ПлательщикБИК`"},
    {"counterparty_bank1", "ПлательщикБанк1", "missing field `ПлательщикБанк1`"},
    {"counterparty_account", "ПлательщикСчет", "missing field `ПлательщикСчет`"},
    {"payee_inn", "ПолучательИНН", "missing field `ПолучательИНН`"},
    {"payee_account", "ПолучательСчет", "missing field `ПолучательСчет`"},
    {"payee_bic", "ПолучательБИК", "missing field `ПолучательБИК`"},
    {"payee_bank1", "ПолучательБанк1", "missing field `ПолучательБанк1`"},
};

// A value sink whose callbacks drop every value, so the reader can run on its own without building
// a document.
struct IgnoreValues {
    void text(std::size_t, std::string_view) {}
    void date(std::size_t, std::optional<Date>) {}
    void amount(std::size_t, const Decimal&) {}
};

// Falls back to the kind only for a key absent from the required lines; among required_cases that
// key is СекцияДокумент.
std::string_view value_of(std::string_view key) {
    for (std::string_view l : testing::required_document_lines)
        if (l.substr(0, l.find('=')) == key) return l.substr(l.find('=') + 1);
    return "Платежное поручение";  // the kind, which the opening line gives
}

class RequiredKey : public ::testing::TestWithParam<RequiredCase> {};

TEST_P(RequiredKey, MissingAloneIsReportedByItsKey) {
    const RequiredCase& c = GetParam();
    // The reader given every other required pair. This is the one place
    // where "СекцияДокумент" can be missing: in a statement the opening
    // line always gives it.
    FieldReader reader(document_fields, section_key_index, 0);
    IgnoreValues store;
    for (const RequiredCase& other : required_cases) {
        if (other.key == c.key) continue;
        // A falsy take result means the pair was accepted, and every pair but the withheld one
        // must be.
        ASSERT_FALSE(reader.take(other.key, value_of(other.key), store)) << other.key;
    }
    // With exactly one key withheld, missing() must name that key.
    EXPECT_EQ(reader.missing(), c.message);
    if (c.key == "СекцияДокумент") return;

    // A statement whose section lacks the line, read without hooks, and a
    // complete one whose hook removes the key.
    const std::vector<std::string> lines = required_without({c.key});
    // Exactly one line dropped shows that the key occurs once among the required lines.
    ASSERT_EQ(lines.size(), std::size(testing::required_document_lines) - 1);
    auto without = testing::parse(statement(lines));
    ASSERT_TRUE(without);
    EXPECT_TRUE(without->documents.empty());
    ASSERT_EQ(without->warnings.size(), 1u);
    EXPECT_EQ(without->warnings[0].message, c.message);
    EXPECT_EQ(without->warnings[0].lineno, 4 + lines.size());

    std::vector<std::string> log;
    // The hook runs on a complete section and must find the key in order to remove it. Its warning
    // still falls at the full section's end line, 4 + (lines.size() + 1), since lines is one
    // short.
    testing::FunctionHook remove("remove", log, [&](SectionType, StringMap& attrs, const Statement&) {
        EXPECT_TRUE(attrs.remove(c.key));
        return HookOutcome::proceed();
    });
    auto removed = testing::parse(statement(required_without({})), {&remove});
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->documents.empty());
    ASSERT_EQ(removed->warnings.size(), 1u);
    EXPECT_EQ(removed->warnings[0].message, c.message);
    EXPECT_EQ(removed->warnings[0].lineno, 5 + lines.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, RequiredKey, ::testing::ValuesIn(required_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Key matching is exact and bound to the section. A lower-case Номер, suffixed keys and the
// account key РасчСчет are all skipped, and Дата2=bad is never parsed as a date.
TEST(DocumentSection, UnknownKeysAreIgnored) {
    auto result = testing::parse(statement(with(required_without({}), {
        "РасчСчет=1", "номер=x", "Номер1=x", "Дата2=bad", "ЛюбойКлюч=x",
    })));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->documents.size(), 1u);
}

TEST(DocumentSection, AFailedDocumentDoesNotStopTheParse) {
    std::string text = "1CClientBankExchange\nСекцияДокумент=a\n";
    for (const auto& l : required_without({"Сумма"})) text += l + "\n";
    text += "КонецДокумента\nСекцияДокумент=b\n";
    for (auto l : testing::required_document_lines) text += std::string(l) + "\n";
    text += "КонецДокумента\nКонецФайла\n";
    auto result = testing::parse(text);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->warnings.size(), 1u);
    EXPECT_EQ(result->warnings[0].lineno, 14u);
    EXPECT_EQ(result->warnings[0].message, "missing field `Сумма`");
    ASSERT_EQ(result->documents.size(), 1u);
    EXPECT_EQ(result->documents[0].text(DocumentField::doc_type), "b");
}

TEST(DocumentSection, HookThatSetsTheKindKeyGivesADuplicate) {
    std::vector<std::string> log;
    // Adding СекцияДокумент clashes with the kind that the opening line gives, so the document
    // fails as a duplicate.
    testing::FunctionHook hook("h", log, [](SectionType, StringMap& attrs, const Statement&) {
        attrs.insert("СекцияДокумент", "x");
        return HookOutcome::proceed();
    });
    testing::FunctionHook wipe("w", log, [](SectionType, StringMap& attrs, const Statement&) {
        attrs.clear();
        return HookOutcome::proceed();
    });
    auto dup = testing::parse(statement(required_without({})), {&hook});
    ASSERT_TRUE(dup);
    ASSERT_EQ(dup->warnings.size(), 1u);
    EXPECT_EQ(dup->warnings[0].message, "duplicate field `СекцияДокумент`");

    // Clearing the map leaves only the opening line's kind, so the first required key reported
    // missing is Номер.
    auto wiped = testing::parse(statement(required_without({})), {&wipe});
    ASSERT_TRUE(wiped);
    ASSERT_EQ(wiped->warnings.size(), 1u);
    EXPECT_EQ(wiped->warnings[0].message, "missing field `Номер`");
}

TEST(DocumentSection, HookPairsAreReadInMapOrderAndTheKindPairLast) {
    // The map's "СекцияДокумент" is read in its place, then the bad date
    // stops the reading: the opening line's kind pair, which would be the
    // duplicate, is never reached.
    std::vector<std::string> log;
    testing::FunctionHook hook("h", log, [](SectionType, StringMap& attrs, const Statement&) {
        attrs.insert("СекцияДокумент", "x");
        attrs.insert("ДатаСписано", "32.01.2024");
        return HookOutcome::proceed();
    });
    const std::vector<std::string> lines = required_without({});
    auto result = testing::parse(statement(lines), {&hook});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->documents.empty());
    ASSERT_EQ(result->warnings.size(), 1u);
    EXPECT_EQ(result->warnings[0].message, "input is out of range");
    // The warning still sits at the section's end line, 4 + lines.size().
    EXPECT_EQ(result->warnings[0].lineno, 4 + lines.size());
}

// `size` readable zero bytes that take no memory until written.
class ZeroPages {
public:
    // Private anonymous pages read as zero, and MAP_NORESERVE asks for no swap to be set aside.
    // Since PROT_READ forbids writing, the pages never need private backing.
    explicit ZeroPages(std::size_t size)
        : size_(size), p_(mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
    ~ZeroPages() {
        // Unmaps only a mapping that succeeded.
        if (ok()) munmap(p_, size_);
    }
    bool ok() const { return p_ != MAP_FAILED; }
    std::string_view view() const { return {static_cast<const char*>(p_), size_}; }

private:
    std::size_t size_;
    void* p_;
};

// Splits each required line at its first '=' into a key view and a value view.
std::vector<TextPair> required_pairs() {
    std::vector<TextPair> pairs;
    for (std::string_view l : testing::required_document_lines) {
        const std::size_t eq = l.find('=');
        pairs.emplace_back(l.substr(0, eq), l.substr(eq + 1));
    }
    return pairs;
}

TEST(DocumentSection, AnIgnoredValueOfFourGibibytesTakesNoRoom) {
    if (sizeof(std::size_t) < 8) GTEST_SKIP() << "needs a 64-bit address space";
    // One byte past 2^32, so the length does not fit in 32 bits.
    const ZeroPages huge((std::size_t{1} << 32) + 1);
    ASSERT_TRUE(huge.ok());
    std::vector<TextPair> pairs = required_pairs();
    // The huge value sits among the required pairs under a key the document ignores. A buffer_size
    // under 4096 shows that the text store never copied it, and the pairs after it must still be
    // read.
    pairs.insert(pairs.begin() + 3, {"Прочее", huge.view()});
    auto document = read_document(pairs, "Платежное поручение");
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(document->text(DocumentField::doc_number), "17");
    EXPECT_LT(document->texts.buffer_size(), 4096u);
}

// Allocates and copies 4 GiB: run with --gtest_also_run_disabled_tests.
TEST(DocumentSection, DISABLED_AKeptTextOfFourGibibytesIsRead) {
    if (sizeof(std::size_t) < 8) GTEST_SKIP() << "needs a 64-bit address space";
    // 2^32 + 3 bytes kept as counterparty text must arrive at full length, and the last required
    // pair must still read correctly after it.
    const ZeroPages huge((std::size_t{1} << 32) + 3);
    ASSERT_TRUE(huge.ok());
    std::vector<TextPair> pairs = required_pairs();
    pairs.emplace_back("Плательщик", huge.view());
    auto document = read_document(pairs, "Платежное поручение");
    ASSERT_TRUE(document) << document.error();
    ASSERT_EQ(document->text(DocumentField::counterparty)->size(), huge.view().size());
    EXPECT_EQ(document->text(DocumentField::payee_bank1), "АО АЛЬФА-БАНК");
}

TEST(DocumentFieldId, MatchesEveryKeyExactly) {
    for (std::size_t n = 0; n < document_field_count; ++n) {
        // Each table key maps back to its own index. A trailing space gives no field, and a key
        // cut by its last byte must not map to the same index, even when the cut splits a
        // multi-byte letter.
        EXPECT_EQ(document_field_id(document_fields[n].key), n);
        EXPECT_EQ(document_field_id(std::string(document_fields[n].key) + " "), not_a_document_field);
        EXPECT_EQ(document_field_id(document_fields[n].key.substr(0, document_fields[n].key.size() - 1)) == n,
                  false);
    }
    // Neither an empty key nor a 200-byte key names a field.
    EXPECT_EQ(document_field_id(""), not_a_document_field);
    EXPECT_EQ(document_field_id(std::string(200, 'x')), not_a_document_field);
}

}  // namespace
}  // namespace kalvorn
