#include "core/modular/crt.hpp"

#include <numeric>

#include "core/base/word_mod.hpp"
#include "core/modular/modular_error.hpp"

namespace quorvane {

namespace {

// The union of the images' exponent keys, in map order.
std::vector<ExponentKey> union_of_keys(const std::vector<CrtImage>& images) {
  std::vector<ExponentKey> keys;
  for (const CrtImage& image : images) {
    std::vector<ExponentKey> merged;
    merged.reserve(keys.size() + image.poly.terms.size());
    auto a = keys.begin();
    auto b = image.poly.terms.begin();
    while (a != keys.end() || b != image.poly.terms.end()) {
      if (b == image.poly.terms.end() || (a != keys.end() && *a < b->first)) {
        merged.push_back(std::move(*a++));
      } else if (a == keys.end() || b->first < *a) {
        merged.push_back((b++)->first);
      } else {
        merged.push_back(std::move(*a++));
        ++b;
      }
    }
    keys = std::move(merged);
  }
  return keys;
}

// The image's residue at each of `keys` (0 where it has no term), reduced
// modulo its paired modulus.
void residues_at(const CrtImage& image, const std::vector<ExponentKey>& keys, std::vector<uint64_t>& out) {
  out.assign(keys.size(), 0);
  auto it = image.poly.terms.begin();
  for (size_t k = 0; k < keys.size() && it != image.poly.terms.end(); ++k) {
    if (it->first == keys[k]) out[k] = (it++)->second % image.modulus;
  }
}

}  // namespace

MultiPoly lift_crt(const std::vector<CrtImage>& images, Budget* budget) {
  if (images.empty()) throw no_images_error();
  const std::vector<ExprId>& vars = images.front().poly.vars;
  for (const CrtImage& image : images) {
    if (image.poly.vars != vars) throw incompatible_images_error();
  }
  for (const CrtImage& image : images) {
    if (image.modulus < 2) throw invalid_modulus_error(image.modulus);
  }
  const std::vector<ExponentKey> keys = union_of_keys(images);
  std::vector<uint64_t> residues;
  residues_at(images.front(), keys, residues);
  std::vector<BigInt> x;
  x.reserve(keys.size());
  for (uint64_t r : residues) x.push_back(BigInt::from_u64(r));
  BigInt m = BigInt::from_u64(images.front().modulus);  // product of the moduli so far
  // Images outer, terms inner: the product and its inverse are formed once per image.
  for (size_t i = 1; i < images.size(); ++i) {
    // An image costs a residue and a product per term.
    charge(budget, keys.size() + 1);
    const uint64_t p = images[i].modulus;
    const uint64_t v = m.mod_u64(p);
    if (std::gcd(v, p) != 1) throw incompatible_images_error();
    const uint64_t w = *inv_mod_u64(v, p);
    residues_at(images[i], keys, residues);
    for (size_t k = 0; k < keys.size(); ++k) {
      // x + m * c agrees with x modulo m and with the residue modulo p.
      const uint64_t t = x[k].mod_u64(p);
      const uint64_t u = residues[k] >= t ? residues[k] - t : residues[k] + (p - t);
      const uint64_t c = mul_mod_u64(w, u, p);
      if (c != 0) x[k].add_mul(m, c);
    }
    m *= p;
  }
  const BigInt half = BigInt::tdiv(m, BigInt(2));
  std::vector<std::pair<ExponentKey, BigInt>> terms;
  for (size_t k = 0; k < keys.size(); ++k) {
    if (x[k] > half) x[k] -= m;
    if (!x[k].is_zero()) terms.emplace_back(keys[k], std::move(x[k]));
  }
  return MultiPoly::from_terms(vars, terms);
}

}  // namespace quorvane
