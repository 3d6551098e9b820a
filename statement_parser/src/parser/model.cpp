// File: model.cpp
#include "parser/model.h"

#include <utility>

namespace kalvorn {

void add_document(Statement& statement, Document document) {
    statement.documents.push_back(std::move(document));
}

void add_warning(Statement& statement, std::uint32_t lineno, std::string message) {
    statement.warnings.push_back(Warning{lineno, std::move(message)});
}

}  // namespace kalvorn
