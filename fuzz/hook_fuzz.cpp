// File: hook_fuzz.cpp
// parse_statement with hooks whose behaviour the fuzz input chooses: they
// rewrite, delete, rename and add attributes, empty the map, answer Skip or
// Error at chosen sections, or throw. The statement is the front of the
// input; the hook scripts are read from its end (FuzzedDataProvider takes
// integers from the back), so a plain statement is a valid input too and
// then runs the hooks that only look, whose parse must equal the hook-less
// one. InternalError is never caught: it aborts as a finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"

namespace {

using kalvorn::HookFn;
using kalvorn::HookOutcome;
using kalvorn::SectionType;
using kalvorn::Statement;
using kalvorn::StringMap;

// Keys a hook may touch: every document and account key, and near misses.
const std::vector<std::string>& key_pool() {
    static const std::vector<std::string> pool = [] {
        std::vector<std::string> keys;
        for (const auto& f : kalvorn::document_fields) keys.emplace_back(f.key);
        for (const char* k : {"ДатаНачала", "ДатаКонца", "ВсегоПоступило", "ВсегоСписано", "НачальныйОстаток",
                              "КонечныйОстаток", "РасчСчет", "", " Сумма", "Сумма ", "сумма", "Дата1",
                              "КвитанцияДата", "\xd0"})
            keys.emplace_back(k);
        return keys;
    }();
    return pool;
}

// Values at the edges of what the date and amount readers accept.
constexpr std::array<std::string_view, 30> value_pool = {
    "", " ", "01.02.2024", " 01.02.2024", "01.02.2024 ", "1.2.2024", "31.12.+262142", "01.01.-262143",
    "01.01.+262143", "29.02.2023", "29.02.-4", "01.02.+2147483648", "1500.00", " 1.5", "1.5 ", "-0.00",
    "79228162514264337593543950335", "79228162514264337593543950336", "0.0000000000000000000000000001",
    "0.00000000000000000000000000005", "7922816251426433759354395033.55", "9999999999999999999999999999.9",
    "1e28", "1e29", "1.5e3", "1_000", "\xd0", "\t\xc2\xa0", "Платежное поручение", "40702810000000000001",
};

struct HookThrow {};

enum class OpKind : std::uint8_t {
    Continue,     // end this call: go on
    Skip,         // end this call with Skip, when the call number matches
    Error,        // end this call with Error, when the call number matches
    Throw,        // throw out of the parse, when the call number matches
    Set,          // insert or replace key = value
    Remove,       // remove a key from the pool
    RemoveNth,    // remove the n-th entry
    SetNth,       // replace the n-th entry's value
    RenameNth,    // move the n-th entry's value under another key
    Clear,        // empty the map
    OnlyAccount,  // skip the next op unless the section is an account
};
constexpr std::uint8_t op_kind_count = 11;

struct Op {
    OpKind kind;
    std::uint8_t key;    // a pool index, or the n of the *Nth ops
    std::uint8_t value;  // a pool index, 255 for `text`; for the ending ops, the call number (0: every call)
    std::string text;
};

// Reads everything about the statement so far, so that a dangling view
// into it shows up under the sanitizers.
std::size_t walk(const Statement& s) {
    std::size_t n = s.warnings.size();
    for (const auto& [k, v] : s.header) n += k.size() + v.size();
    for (const auto& [k, a] : s.accounts) n += k.size() + a.number.size() + a.intervals.size();
    if (!s.documents.empty()) {
        const auto& d = s.documents.back();
        for (std::size_t i = 0; i < kalvorn::document_field_count; ++i)
            if (auto t = d.texts.get(i)) n += t->size();
    }
    for (const auto& w : s.warnings) n += w.message.size();
    return n;
}

class ScriptedHook final : public HookFn {
public:
    explicit ScriptedHook(std::vector<Op> ops) : ops_(std::move(ops)) {}

    HookOutcome call(SectionType section, StringMap& attrs, const Statement& so_far) override {
        ++calls_;
        seen_ += walk(so_far);
        bool skip_next = false;
        for (const Op& op : ops_) {
            if (skip_next) {
                skip_next = false;
                continue;
            }
            const bool now = op.value == 0 || op.value == calls_;
            switch (op.kind) {
                case OpKind::Continue:
                    return HookOutcome::proceed();
                case OpKind::Skip:
                    if (now) return HookOutcome::skip("пропуск " + std::to_string(calls_));
                    break;
                case OpKind::Error:
                    if (now) return HookOutcome::error("ошибка " + std::to_string(calls_));
                    break;
                case OpKind::Throw:
                    if (now) throw HookThrow{};
                    break;
                case OpKind::Set:
                    attrs.insert(key(op), value(op));
                    break;
                case OpKind::Remove:
                    (void)attrs.remove(key(op));
                    break;
                case OpKind::RemoveNth:
                    if (attrs.size() > 0) (void)attrs.remove(std::string(nth(attrs, op.key)->first));
                    break;
                case OpKind::SetNth:
                    if (attrs.size() > 0) attrs.insert(std::string(nth(attrs, op.key)->first), value(op));
                    break;
                case OpKind::RenameNth:
                    if (attrs.size() > 0) {
                        const std::string old_key = nth(attrs, op.key)->first;
                        auto moved = attrs.remove(old_key);
                        if (moved) attrs.insert(key(op), std::move(*moved));
                    }
                    break;
                case OpKind::Clear:
                    attrs.clear();
                    break;
                case OpKind::OnlyAccount:
                    skip_next = section != SectionType::Account;
                    break;
            }
        }
        return HookOutcome::proceed();
    }

    std::size_t seen() const { return seen_; }

private:
    static StringMap::const_iterator nth(const StringMap& attrs, std::size_t n) {
        return std::next(attrs.begin(), static_cast<std::ptrdiff_t>(n % attrs.size()));
    }
    static std::string key(const Op& op) { return key_pool()[op.key % key_pool().size()]; }
    static std::string value(const Op& op) {
        if (op.value == 255) return op.text;
        return std::string(value_pool[op.value % value_pool.size()]);
    }

    std::vector<Op> ops_;
    std::size_t calls_ = 0;
    std::size_t seen_ = 0;
};

// Only looks: the parse must come out as without hooks.
class LookingHook final : public HookFn {
public:
    HookOutcome call(SectionType, StringMap& attrs, const Statement& so_far) override {
        seen_ += walk(so_far) + attrs.size();
        return HookOutcome::proceed();
    }
    std::size_t seen_ = 0;
};

std::vector<Op> read_script(FuzzedDataProvider& in) {
    std::vector<Op> ops(in.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (Op& op : ops) {
        op.kind = static_cast<OpKind>(in.ConsumeIntegralInRange<std::uint8_t>(0, op_kind_count - 1));
        op.key = in.ConsumeIntegral<std::uint8_t>();
        op.value = in.ConsumeIntegral<std::uint8_t>();
        if (op.value == 255) {
            op.text.resize(in.ConsumeIntegralInRange<std::size_t>(0, 8));
            for (char& c : op.text) c = static_cast<char>(in.ConsumeIntegral<std::uint8_t>());
        }
    }
    return ops;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto mode = in.ConsumeIntegral<std::uint8_t>();
    const std::size_t hook_count = 1 + mode % 3;

    if (mode < 64) {
        std::vector<LookingHook> hooks(hook_count);
        std::vector<HookFn*> list;
        for (auto& h : hooks) list.push_back(&h);
        const std::string input = in.ConsumeRemainingBytesAsString();
        auto with = kalvorn::parse_statement(list, input);
        auto without = kalvorn::parse_statement({}, input);
        kalvorn::fuzz::check_result(with);
        kalvorn::fuzz::require(with.has_value() == without.has_value(), "hooks that only look change the outcome");
        if (with) {
            kalvorn::fuzz::require(kalvorn::fuzz::same_statement(*with, *without),
                                   "hooks that only look change the statement");
        } else {
            kalvorn::fuzz::require(kalvorn::fuzz::same_error(with.error(), without.error()),
                                   "hooks that only look change the error");
        }
        return 0;
    }

    std::vector<ScriptedHook> hooks;
    hooks.reserve(hook_count);
    for (std::size_t i = 0; i < hook_count; ++i) hooks.emplace_back(read_script(in));
    std::vector<HookFn*> list;
    for (auto& h : hooks) list.push_back(&h);
    const std::string input = in.ConsumeRemainingBytesAsString();
    try {
        kalvorn::fuzz::check_result(kalvorn::parse_statement(list, input));
    } catch (const HookThrow&) {
        // A hook's own exception passes through; what the parse held must
        // be released on the way, which the leak checker sees.
    }
    return 0;
}
