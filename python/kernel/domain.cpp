// quorvane.Domain: the six symbol domains as shared class attributes.
#include "python/binding/convert.hpp"
#include "python/binding/errors.hpp"
#include "python/binding/py_class.hpp"
#include "python/kernel/objects.hpp"

namespace quorvane::py {

namespace {

// Indexed by the integer value of Domain, so the order must follow the enumerators and a new
// domain needs an entry here. parse_domain_arg accepts each of these spellings, so str(d) can be
// passed back as a domain.
const char* const kShortNames[kDomainCount] = {"real", "complex", "integer", "positive", "nonneg", "nonzero"};

using DomainObject = PyDomain::Object;

PyObject* domain_str(ModuleState&, DomainObject& d) {
  return PyUnicode_FromString(kShortNames[static_cast<int>(d.value)]);
}

// Uses the member name, not the short one: the same domain prints as Domain.NonNegative here and
// as nonneg through str().
PyObject* domain_repr(ModuleState&, DomainObject& d) {
  return PyUnicode_FromFormat("Domain.%s", domain_name(d.value));
}

PyObject* domain_int(ModuleState&, DomainObject& d) { return PyLong_FromLong(static_cast<long>(d.value)); }

// A Domain equals another Domain of the same value and also the int of that value. Ordering
// operators get NotImplemented, so d1 < d2 ends as a TypeError in Python.
PyObject* domain_richcompare(ModuleState& st, PyObject* a, PyObject* b, int op) {
  if (op == Py_NE) {
    // != is the negation of a full == comparison, so the two cannot disagree, and the other
    // operand's own __eq__ gets its turn as well.
    int equal = PyObject_RichCompareBool(a, b, Py_EQ);
    if (equal < 0) throw PythonErrorSet{};
    return PyBool_FromLong(!equal);
  }
  if (op != Py_EQ || !PyDomain::check(st, a)) Py_RETURN_NOTIMPLEMENTED;
  long long other = PyLong_AsLongLong(b);
  // -1 is both a valid result and the error mark of PyLong_AsLongLong, so only -1 with a pending
  // exception counts as a failed conversion.
  if (!(other == -1 && PyErr_Occurred())) {
    return PyBool_FromLong(static_cast<long long>(PyDomain::value(a)) == other);
  }
  // The failed conversion left an exception set, for instance for a str or for an int as large as
  // 2**100. It must be cleared, because returning a result with an exception pending is an error
  // in CPython.
  PyErr_Clear();
  if (PyDomain::check(st, b)) return PyBool_FromLong(PyDomain::value(a) == PyDomain::value(b));
  Py_RETURN_NOTIMPLEMENTED;
}

}  // namespace

ClassDef DomainClass::definition() {
  using C = PyDomain;
  // The hash slot makes members unhashable: hash(d) raises TypeError, so a Domain cannot be a dict
  // key or a set member.
  return {
      .doc = "Python-visible symbol domain (the kernel's `quorvane::Domain`, core/kernel/node.hpp).",
      .slots =
          {
              C::unary<Py_tp_str, domain_str>(),
              C::unary<Py_tp_repr, domain_repr>(),
              C::compare<domain_richcompare>(),
              slot(Py_tp_hash, PyObject_HashNotImplemented),
              C::unary<Py_nb_int, domain_int>(),
          },
  };
}

// The members are instances of the class they are attributes of, so they can be added only once
// the type exists. Setting the attribute takes its own reference, and `member` drops its own after
// each round.
void DomainClass::fill_class(ModuleState&, PyTypeObject* type) {
  for (int i = 0; i < kDomainCount; ++i) {
    const auto d = static_cast<Domain>(i);
    PyRef member = PyDomain::emplace_in(type, d);
    if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), domain_name(d), member.get()) < 0) {
      throw PythonErrorSet{};
    }
  }
}

// Matching is exact and case-sensitive: 'real' and 'Real' are accepted, 'REAL' is a ValueError.
Domain parse_domain_arg(ModuleState& st, PyObject* value) {
  if (PyDomain::check(st, value)) return PyDomain::value(value);
  if (!PyUnicode_Check(value)) throw_type_error("domain must be a str (e.g. 'real') or quorvane.Domain");
  Py_ssize_t len = 0;
  // The text belongs to the str object and is not freed here. Null means it has no UTF-8 form, as
  // with a lone surrogate. Keeping the length makes a string with an embedded NUL, such as
  // 'real\0x', fail to match instead of being cut to 'real'.
  const char* text = PyUnicode_AsUTF8AndSize(value, &len);
  if (text == nullptr) throw PythonErrorSet{};
  std::string_view s(text, static_cast<size_t>(len));
  if (s == "complex") return Domain::Complex;
  if (s == "integer") return Domain::Integer;
  if (s == "positive") return Domain::Positive;
  if (s == "nonneg" || s == "nonnegative") return Domain::NonNegative;
  if (s == "nonzero") return Domain::NonZero;
  if (s == "real") return Domain::Real;
  // The names of the Domain members ("Real", "NonNegative") name them too.
  for (int i = 0; i < kDomainCount; ++i) {
    if (s == domain_name(static_cast<Domain>(i))) return static_cast<Domain>(i);
  }
  // A misspelt domain must not quietly become Real: the symbol's assumptions
  // would silently be lost.
  throw_value_error("unknown domain '" + std::string(s) +
                    "': expected one of 'real', 'complex', 'integer', 'positive', 'nonneg', 'nonnegative', "
                    "'nonzero', a Domain member's name ('Real', 'NonNegative', ...) or a quorvane.Domain");
}

}  // namespace quorvane::py
