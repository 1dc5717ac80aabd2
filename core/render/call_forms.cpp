/*
 * Writes a primitive applied to arguments as plain text, first rendering the arguments that the
 * arity shows and then joining them in the enclosing or the call shape.
 */
#include "core/render/call_forms.hpp"

#include <algorithm>
#include <vector>

#include "core/kernel/arity.hpp"
#include "core/render/display.hpp"

namespace quorvane {

std::string display_call(const Primitive& primitive, std::span<const ExprId> args, const ExprPool& pool) {
  const CallForm form = primitive.display_form();
  const size_t shown = primitive.arity().shown(args.size());
  std::vector<std::string> texts;
  texts.reserve(shown);
  for (size_t i = 0; i < shown; ++i) {
    if (i >= args.size()) fail_index_out_of_bounds(args.size(), i);
    texts.push_back(to_plain(pool, args[i]));
  }
  std::string out;
  if (form.shape == CallForm::Shape::Enclose) {
    out = form.open;
    for (size_t i = 0; i < texts.size(); ++i) {
      // The first gap takes separators[0] and every later one separators[1], so four arguments use
      // them as 0, 1, 1.
      if (i > 0) out += form.separators[std::min<size_t>(i - 1, 1)];
      out += texts[i];
    }
    return out + form.close;
  }
  // A Call form without a head of its own, like the remaining shapes, falls back to the
  // primitive's name.
  const bool own_head = form.shape == CallForm::Shape::Call && form.open != nullptr;
  out = own_head ? form.open : primitive.name();
  out += '(';
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += texts[i];
  }
  return out + ')';
}

}  // namespace quorvane
