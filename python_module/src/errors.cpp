// File: errors.cpp
#include "errors.h"

#include <cstddef>
#include <string>
#include <utility>

#include "classes.h"
#include "details.h"
#include "guard.h"
#include "once_cell.h"
#include "text.h"

namespace kalvorn::py {

namespace {

std::array<OnceCell, exception_names.size()> exception_cells;

std::string repr_text(PyObject* object) {
    if (!object) return "None";
    PyRef repr = PyRef::steal(PyObject_Repr(object));
    if (!repr) {
        PyErr_Clear();
        return "<repr failed>";
    }
    return utf8_lossy(repr.get());
}

// The pending error in a few words, for the failure report.
std::string describe_pending_error() {
    FetchedError error;
    std::string text = "type: " + repr_text(error.type());
    text += ", value: " + repr_text(error.value());
    text += ", traceback: " + repr_text(error.traceback());
    return text;
}

PyRef create_exception_type(ExceptionKind kind) {
    const std::string name = "kalvorn_py." + std::string(exception_names[static_cast<std::size_t>(kind)]);
    PyObject* base = kind == ExceptionKind::ParseError ? PyExc_Exception : exception_type(ExceptionKind::ParseError);
    PyRef type = PyRef::steal(PyErr_NewExceptionWithDoc(name.c_str(), nullptr, base, nullptr));
    if (!type) internal_failure("Failed to initialize new exception type.: " + describe_pending_error());
    return type;
}

// ---- the mapping of the core's failures ---------------------------------------

// What each failure of the core becomes, one row per kind in the kind's
// order. A syntax failure's message is made from its detail (below).
struct StatementErrorRule {
    StatementErrorKind kind;
    ExceptionKind exception;
    std::string_view message;
};

constexpr std::array<StatementErrorRule, 5> statement_error_rules = {{
    {StatementErrorKind::Empty, ExceptionKind::EmptyInputError, "Input is empty"},
    {StatementErrorKind::NotStatement, ExceptionKind::NotStatementError, "Input is not a 1C statement"},
    {StatementErrorKind::Unfinished, ExceptionKind::UnfinishedError, "Statement is not finished"},
    {StatementErrorKind::InvalidDocument, ExceptionKind::ParseError, "Invalid document"},
    {StatementErrorKind::Syntax, ExceptionKind::SyntaxError, {}},
}};

// The detail's second text: none, the core's value, or the context's name.
enum class SecondText : std::uint8_t { none, value, context };

// A syntax failure's message is `lead`, the detail's text, then (with a
// second text) `middle` and the second text, then `tail`. Its detail object
// is of class `detail` and holds the same texts, without the pieces.
struct SyntaxErrorRule {
    SyntaxErrorKind kind;
    Class detail;
    std::string_view lead;
    SecondText second;
    std::string_view middle;
    std::string_view tail;
};

constexpr std::array<SyntaxErrorRule, 7> syntax_error_rules = {{
    {SyntaxErrorKind::UnexpectedSection, Class::UnexpectedSection, "Unexpected section '", SecondText::context,
     "' in context '", "'"},
    {SyntaxErrorKind::UnexpectedAttribute, Class::UnexpectedAttribute, "Unexpected attribute '", SecondText::value,
     "' = '", "'"},
    {SyntaxErrorKind::UnrecognizedLine, Class::UnrecognizedLine, "Unrecognized line: '", SecondText::none, {}, "'"},
    {SyntaxErrorKind::MissingField, Class::MissingField, "Missing field '", SecondText::context, "' in context '",
     "'"},
    {SyntaxErrorKind::AccountParseError, Class::AccountParseError, "Account parse error: ", SecondText::none, {},
     {}},
    {SyntaxErrorKind::DocumentParseError, Class::DocumentParseError, "Document parse error: ", SecondText::none, {},
     {}},
    {SyntaxErrorKind::HookError, Class::HookError, "Hook error: ", SecondText::none, {}, {}},
}};

// Each row stands at its kind's place, and the detail classes follow the
// syntax failure kinds one to one, in the same order.
constexpr bool rules_follow_kinds() {
    for (std::size_t i = 0; i < statement_error_rules.size(); ++i)
        if (static_cast<std::size_t>(statement_error_rules[i].kind) != i) return false;
    for (std::size_t i = 0; i < syntax_error_rules.size(); ++i) {
        if (static_cast<std::size_t>(syntax_error_rules[i].kind) != i) return false;
        if (static_cast<std::size_t>(syntax_error_rules[i].detail) !=
            static_cast<std::size_t>(Class::UnexpectedSection) + i)
            return false;
    }
    return true;
}
static_assert(rules_follow_kinds());
static_assert(statement_error_rules.size() == static_cast<std::size_t>(StatementErrorKind::Syntax) + 1);
static_assert(syntax_error_rules.size() == static_cast<std::size_t>(SyntaxErrorKind::HookError) + 1);
static_assert(syntax_error_rules.size() ==
              static_cast<std::size_t>(Class::HookError) - static_cast<std::size_t>(Class::UnexpectedSection) + 1);

template <class Rule, std::size_t N, class Kind>
const Rule& rule_for(const std::array<Rule, N>& rules, Kind kind) {
    const auto i = static_cast<std::size_t>(kind);
    if (i >= N) internal_failure("unknown failure kind");
    return rules[i];
}

// SyntaxError(message) with `detail` set to the kind's detail object.
PyRef raise_syntax_error(SyntaxErrorDetail&& detail) {
    const SyntaxErrorRule& rule = rule_for(syntax_error_rules, detail.kind);
    DetailRecord record;
    record.lineno = detail.lineno;
    record.texts[0] = std::move(detail.text);
    switch (rule.second) {
        case SecondText::none:
            break;
        case SecondText::value:
            record.texts[1] = std::move(detail.value);
            break;
        case SecondText::context:
            record.texts[1] = std::string(context_name(detail.context));
            break;
    }
    std::string message(rule.lead);
    message += record.texts[0];
    if (rule.second != SecondText::none) {
        message += rule.middle;
        message += record.texts[1];
    }
    message += rule.tail;

    PendingError error(ExceptionKind::SyntaxError, std::move(message));
    PyObject* instance = error.instance();
    PyRef detail_object = new_detail_object(rule.detail, std::move(record));
    if (!detail_object) return {};
    if (PyObject_SetAttrString(instance, "detail", detail_object.get()) < 0) return {};
    std::move(error).raise();
    return {};
}

}  // namespace

PyObject* exception_type(ExceptionKind kind) {
    OnceCell& cell = exception_cells[static_cast<std::size_t>(kind)];
    if (PyObject* type = cell.peek()) [[likely]]
        return type;
    return cell.get_or_create([kind] { return create_exception_type(kind); });
}

void PendingError::normalize() {
    if (normalised_) return;
    PyRef type = PyRef::borrow(exception_type(kind_));
    const std::string_view text =
        std::visit([](const auto& message) { return std::string_view(message); }, message_);
    PyRef message = must(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    message_ = std::string_view();  // an owned text is not needed any more
    if (PyExceptionClass_Check(type.get()))
        PyErr_SetObject(type.get(), message.get());
    else
        PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
    normalised_.emplace();
}

PyObject* PendingError::instance() {
    normalize();
    return normalised_->value();
}

void PendingError::raise() && {
    normalize();
    normalised_->restore();
}

PyRef raise_statement_error(StatementError&& error) {
    const StatementErrorRule& rule = rule_for(statement_error_rules, error.kind);
    if (rule.kind == StatementErrorKind::Syntax) return raise_syntax_error(std::move(error.detail));
    PendingError(rule.exception, rule.message).raise();
    return {};
}

}  // namespace kalvorn::py
