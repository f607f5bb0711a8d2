#pragma once

// The JSON document type is compiled once. The functions of nlohmann::ordered_json, of the
// array that holds its elements, of its constant iterator, its serializer and its parser (with
// its lexer and document builders, for text in a std::string and behind a character pointer)
// that are not templates themselves are generated in json_templates.cpp only; the declarations
// below tell every other source to call those instead of generating them again. Generated in
// every batch of sources that reads JSON, they were about an eighth of a test batch's code.
//
// The precompiled headers of the layers include this header (cmake/zd_build.cmake), so their
// sources need not name it. A source compiled without it is still correct: it generates its own
// copies, as before.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zd::json_templates {

// The two kinds of text the parser is given here: a std::string (through its iterators) and a
// character pointer (a literal or a buffer).
using StringInput = nlohmann::detail::iterator_input_adapter<std::string::const_iterator>;
using PointerInput = nlohmann::detail::iterator_input_adapter<const char*>;

} // namespace zd::json_templates

// `prefix` is `extern` for the declarations and empty for the one definition. (The mutable
// iterator cannot be instantiated whole: its conversion from the constant one is ill-formed.)
#define ZD_JSON_TEMPLATES(prefix)                                                                                      \
    prefix template class nlohmann::basic_json<nlohmann::ordered_map>;                                                 \
    prefix template class std::vector<nlohmann::ordered_json>;                                                         \
    prefix template class nlohmann::detail::iter_impl<const nlohmann::ordered_json>;                                   \
    prefix template class nlohmann::detail::serializer<nlohmann::ordered_json>;                                        \
    prefix template class nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;                               \
    prefix template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::ordered_json>;                      \
    prefix template class nlohmann::detail::lexer<nlohmann::ordered_json, zd::json_templates::StringInput>;            \
    prefix template class nlohmann::detail::lexer<nlohmann::ordered_json, zd::json_templates::PointerInput>;           \
    prefix template class nlohmann::detail::parser<nlohmann::ordered_json, zd::json_templates::StringInput>;           \
    prefix template class nlohmann::detail::parser<nlohmann::ordered_json, zd::json_templates::PointerInput>;

ZD_JSON_TEMPLATES(extern)
