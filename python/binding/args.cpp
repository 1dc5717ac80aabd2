/*
 * Matches the arguments of a fast call to a parameter table in passes: positional values fill
 * slots in table order, keywords fill slots by name, and a last pass collects required slots still
 * empty. A null slot means "not given" throughout, so each pass relies on what the earlier ones
 * wrote. The same table is rendered as signature text, and refused calls become TypeErrors that
 * start with the signature's error name.
 */
#include "python/binding/args.hpp"

#include <cstring>
#include <deque>
#include <vector>

#include "python/binding/errors.hpp"

namespace quorvane::py {

std::string SignatureView::error_name() const {
  std::string out;
  if (owner != nullptr) {
    out += owner;
    out += '.';
  }
  out += kind == SigKind::Constructor ? "__new__" : name;
  out += "()";
  return out;
}

std::string SignatureView::text_signature() const {
  std::string out = "(";
  bool first = true;
  if (kind == SigKind::Method) {
    out += "$self";
    first = false;
  }
  bool star_written = false;
  for (const Param& p : params) {
    if (!first) out += ", ";
    first = false;
    // The star goes in once, before the first keyword-only parameter: p, then keyword-only q with
    // default None, gives "(p, *, q=None)". A positional parameter placed later in the table would
    // read as keyword-only.
    if (p.keyword_only && !star_written) {
      out += "*, ";
      star_written = true;
    }
    out += p.name;
    if (p.default_text != nullptr) {
      out += '=';
      out += p.default_text;
    }
  }
  out += ')';
  return out;
}

std::string SignatureView::docstring() const {
  std::string out = name;
  out += text_signature();
  // The interpreter splits a docstring at this marker into __text_signature__ and __doc__.
  out += "\n--\n\n";
  out += doc;
  return out;
}

namespace {

std::string quoted_list(const std::vector<const char*>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // Two names give 'a' and 'b'; three give 'a', 'b', and 'c', with a comma before the last.
    if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    out += '\'';
    out += names[i];
    out += '\'';
  }
  return out;
}

[[noreturn]] void missing(const SignatureView& sig, const std::vector<const char*>& names, bool keyword) {
  std::string msg = sig.error_name() + " missing " + std::to_string(names.size()) + " required " +
                    (keyword ? "keyword" : "positional") + " " + (names.size() == 1 ? "argument" : "arguments") +
                    ": " + quoted_list(names);
  throw_type_error(msg);
}

}  // namespace

void bind_arguments(const SignatureView& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** out) {
  const size_t count = sig.params.size();
  // For (a, b=0, *, c) these become 2 and 1, so three positional values are refused with "takes
  // from 1 to 2 positional arguments but 3 were given".
  size_t positional_max = 0, positional_required = 0;
  for (const Param& p : sig.params) {
    if (p.keyword_only) continue;
    ++positional_max;
    if (p.default_text == nullptr) positional_required = positional_max;
  }
  for (size_t i = 0; i < count; ++i) out[i] = nullptr;

  if (static_cast<size_t>(nargs) > positional_max) {
    std::string given = std::to_string(nargs) + (nargs == 1 ? " was" : " were");
    if (positional_required == positional_max) {
      throw_type_error(sig.error_name() + " takes " + std::to_string(positional_max) +
                       " positional arguments but " + given + " given");
    }
    throw_type_error(sig.error_name() + " takes from " + std::to_string(positional_required) + " to " +
                     std::to_string(positional_max) + " positional arguments but " + given + " given");
  }
  {
    size_t positional_index = 0;
    for (size_t i = 0; i < count && positional_index < static_cast<size_t>(nargs); ++i) {
      if (sig.params[i].keyword_only) continue;
      out[i] = args[positional_index++];
    }
  }
  if (kwnames != nullptr) {
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nkw; ++k) {
      PyObject* key = PyTuple_GET_ITEM(kwnames, k);
      Py_ssize_t len = 0;
      const char* text = PyUnicode_AsUTF8AndSize(key, &len);
      if (text == nullptr) throw PythonErrorSet{};
      size_t match = count;
      for (size_t i = 0; i < count; ++i) {
        // Comparing lengths first keeps memcmp inside both strings and stops a key with an
        // embedded null from matching a shorter name.
        if (std::strlen(sig.params[i].name) == static_cast<size_t>(len) &&
            std::memcmp(sig.params[i].name, text, static_cast<size_t>(len)) == 0) {
          match = i;
          break;
        }
      }
      if (match == count) {
        throw_type_error(sig.error_name() + " got an unexpected keyword argument '" + std::string(text, len) + "'");
      }
      if (out[match] != nullptr) {
        throw_type_error(sig.error_name() + " got multiple values for argument '" + std::string(text, len) + "'");
      }
      // Keyword values follow the positional ones in args, in the order of kwnames.
      out[match] = args[nargs + k];
    }
  }
  std::vector<const char*> missing_positional, missing_keyword;
  for (size_t i = 0; i < count; ++i) {
    // The default text is not evaluated here: an omitted optional parameter stays null for the
    // caller to handle.
    if (out[i] != nullptr || sig.params[i].default_text != nullptr) continue;
    (sig.params[i].keyword_only ? missing_keyword : missing_positional).push_back(sig.params[i].name);
  }
  if (!missing_positional.empty()) missing(sig, missing_positional, false);
  if (!missing_keyword.empty()) missing(sig, missing_keyword, true);
}

bool defaults_to_none(const Param& p) noexcept {
  return p.default_text != nullptr && std::strcmp(p.default_text, "None") == 0;
}

const char* keep_text(std::string text) {
  static std::deque<std::string> kept;
  // A deque does not move its elements on push_back, so pointers returned earlier stay valid, even
  // for short strings stored inline.
  kept.push_back(std::move(text));
  return kept.back().c_str();
}

}  // namespace quorvane::py
