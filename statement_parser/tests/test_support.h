// File: test_support.h
// Helpers shared by the core's tests: statement builders, encoders for the
// non-UTF-8 roads, and a hook that records its calls.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/parse_statement.h"
#include "parser/unicode.h"

namespace kalvorn::testing {

// Joins lines with LF, with a final LF.
inline std::string lines(std::initializer_list<std::string_view> ls) {
    std::string out;
    for (auto l : ls) out.append(l).append("\n");
    return out;
}

inline Expected<Statement, StatementError> parse(std::string_view input, std::vector<HookFn*> hooks = {}) {
    return parse_statement(hooks, input);
}

// windows-1251 for the characters tests use: ASCII, А..я, Ё, ё and №.
inline std::string to_cp1251(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const CodePoint cp = decode_utf8_at(utf8, i);
        i += cp.length;
        if (cp.value < 0x80) out += static_cast<char>(cp.value);
        else if (cp.value >= 0x410 && cp.value <= 0x44F) out += static_cast<char>(0xC0 + (cp.value - 0x410));
        else if (cp.value == 0x401) out += '\xA8';
        else if (cp.value == 0x451) out += '\xB8';
        else if (cp.value == 0x2116) out += '\xB9';
        else throw std::invalid_argument("no windows-1251 form in tests");
    }
    return out;
}

inline std::string to_utf16(std::string_view utf8, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    const auto unit = [&](unsigned u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        if (big_endian) { out += hi; out += lo; } else { out += lo; out += hi; }
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const CodePoint cp = decode_utf8_at(utf8, i);
        i += cp.length;
        if (cp.value < 0x10000) {
            unit(cp.value);
        } else {
            unit(0xD800 + ((cp.value - 0x10000) >> 10));
            unit(0xDC00 + ((cp.value - 0x10000) & 0x3FF));
        }
    }
    return out;
}

// A hook built from a function; every call is logged as "<name>:<type>".
class FunctionHook : public HookFn {
public:
    using Body = std::function<HookOutcome(SectionType, StringMap&, const Statement&)>;
    FunctionHook(std::string name, std::vector<std::string>& log, Body body)
        : name_(std::move(name)), log_(log), body_(std::move(body)) {}

    HookOutcome call(SectionType type, StringMap& attrs, const Statement& so_far) override {
        log_.push_back(name_ + (type == SectionType::Account ? ":account" : ":document"));
        return body_(type, attrs, so_far);
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
    Body body_;
};

inline HookOutcome keep(SectionType, StringMap&, const Statement&) { return HookOutcome::proceed(); }

// A minimal valid document section body (the 12 required attribute lines).
inline constexpr std::string_view required_document_lines[] = {
    "Номер=17",
    "Дата=01.02.2024",
    "Сумма=1500.00",
    "НазначениеПлатежа=Оплата по счёту №5",
    "ПлательщикИНН=7701234567",
    "ПлательщикБИК=044525225",
    "ПлательщикБанк1=ПАО СБЕРБАНК",
    "ПлательщикСчет=40702810400000000001",
    "ПолучательИНН=7707654321",
    "ПолучательСчет=40702810900000000002",
    "ПолучательБИК=044525593",
    "ПолучательБанк1=АО АЛЬФА-БАНК",
};

}  // namespace kalvorn::testing
