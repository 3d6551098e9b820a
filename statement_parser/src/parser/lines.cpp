// File: lines.cpp
#include "parser/lines.h"

#include "parser/scan.h"

namespace kalvorn {

// A line with no "=" can only be one of the five plain keywords or Other, and a line with one can
// only be DocumentBegin or Other. So "КонецФайла=x" is Other, and tokenize then reads it as a
// key/value pair.
ClassifiedLine classify_line(std::string_view line) noexcept {
    const std::size_t eq = find_byte(line, '=');
    if (eq == std::string_view::npos) {
        // The five plain keywords are 20, 28, 26, 28 and 20 bytes long.
        switch (line.size()) {
            case 20:
                if (line == exchange_keyword) return {LineKind::Exchange, {}, eq};
                if (line == file_end_keyword) return {LineKind::FileEnd, {}, eq};
                break;
            case 26:
                if (line == account_end_keyword) return {LineKind::AccountEnd, {}, eq};
                break;
            case 28:
                if (line == account_begin_keyword) return {LineKind::AccountBegin, {}, eq};
                if (line == document_end_keyword) return {LineKind::DocumentEnd, {}, eq};
                break;
            default:
                break;
        }
        return {LineKind::Other, {}, eq};
    }
    // The keyword is 28 bytes; anything shorter before the "=" is no match.
    if (eq < document_begin_keyword.size() || trim_end(line.substr(0, eq)) != document_begin_keyword) {
        // The line is trimmed already, so only the text before the "=" needs its end trimmed.
        // "СекцияДокумент =Платежное" still matches, while "XСекцияДокумент=..." does not.
        return {LineKind::Other, {}, eq};
    }
    // The kind is trimmed at the start only, because its end is the line's end. "СекцияДокумент =
    // Платежное поручение" gives "Платежное поручение", a view into the line.
    return {LineKind::DocumentBegin, trim_start(line.substr(eq + 1)), eq};
}

}  // namespace kalvorn
