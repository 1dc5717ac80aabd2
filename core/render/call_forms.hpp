// The display operation of a primitive: its row's display form (call_form.hpp)
// applied to the plain text of the arguments it reads. The LaTeX and Unicode
// printers apply their own forms in precedence_printer.hpp.
//
// Contract: name(a, b) for a Call form (the form's head in place of the name
// where it gives one, as Γ(a) for gamma), open a close for an Enclose form
// (|a| for abs); plain text has no superscript or root sign, so the other
// shapes are written as calls. Only the positions the arity shows are
// rendered; a missing one is a ContractViolation "index out of bounds: the
// len is {n} but the index is {n}". The argument texts are capped like every
// plain text (LimitExceeded).
#pragma once

#include <span>
#include <string>

#include "core/kernel/pool.hpp"
#include "core/primitive/primitive.hpp"

namespace quorvane {

std::string display_call(const Primitive& primitive, std::span<const ExprId> args, const ExprPool& pool);

}  // namespace quorvane
