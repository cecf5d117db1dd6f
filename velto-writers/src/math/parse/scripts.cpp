/*
 * Builds up the scripts of one atom as its tokens arrive. ScriptState carries the position between
 * calls: the path of slots leading to the newest script, the kind last attached, and the sibling
 * run, if one was opened, from which that path starts. attach_script walks the path and updates
 * it, attach_prime first tries to raise a prime count there, and prime_detaches only inspects it.
 * The path means nothing for another atom, so state and atom must stay paired.
 */
#include "velto-writers/src/math/parse/scripts.hpp"

namespace velto_writers::math::parse::scripts {

namespace {

std::optional<Atoms>& slot(Atom& a, ScriptKind kind) { return kind == ScriptKind::Sub ? a.sub : a.sup; }
const std::optional<Atoms>& slot(const Atom& a, ScriptKind kind) {
  return kind == ScriptKind::Sub ? a.sub : a.sup;
}

// The atom the path starts from: the atom itself, or the last atom of the open sibling run. Null
// for an empty run or an index out of range.
template <class A>
A* base_of(A& last, const ScriptState& state) {
  if (!state.sibling) return &last;
  if (*state.sibling >= last.siblings.size()) return nullptr;
  auto& atoms = last.siblings[*state.sibling].atoms;
  return atoms.empty() ? nullptr : &atoms.back();
}

// Each step enters the last atom of a script, so after x_{ab} the path [Sub] leads to b. A missing
// or empty script gives null.
template <class A>
A* walk(A* a, const std::vector<ScriptKind>& path, std::size_t n) {
  for (std::size_t i = 0; a && i < n; ++i) {
    auto& s = slot(*a, path[i]);
    if (!s || s->empty()) return nullptr;
    a = &s->back();
  }
  return a;
}

bool is_primes(const Atom* a) { return a && std::holds_alternative<body::Primes>(a->nucleus); }

void add_prime(Atom& a) {
  auto& p = std::get<body::Primes>(a.nucleus);
  // The count stops at 255 and further primes are dropped.
  if (p.count < 255) ++p.count;
}

Atoms one_prime() {
  Atoms list;
  list.emplace_back(body::Primes{1});
  return list;
}

// The path restarts empty because it now counts from the new run, whose last atom a following
// script of the same kind extends.
void beside(Atom& last, ScriptState& state, ScriptKind kind, Atoms script) {
  last.siblings.push_back(Sibling{std::move(script), kind, state.after_group});
  state.sibling = last.siblings.size() - 1;
  state.path.clear();
  state.last = kind;
}

}  // namespace

// A lone empty base with subscript a yields [Sub]; a script of two atoms yields nothing.
std::vector<ScriptKind> empty_base_descent(const Atoms& script) {
  std::vector<ScriptKind> out;
  if (script.size() != 1) return out;
  const Atom* cur = &script[0];
  while (std::holds_alternative<body::EmptyBase>(cur->nucleus)) {
    const Atoms* list;
    if (cur->sub) {
      out.push_back(ScriptKind::Sub);
      list = &*cur->sub;
    } else if (cur->sup) {
      out.push_back(ScriptKind::Sup);
      list = &*cur->sup;
    } else {
      break;
    }
    if (list->size() != 1) break;
    cur = &(*list)[0];
  }
  return out;
}

bool attach_script(Atom& last, ScriptState& state, ScriptKind kind, Atoms script) {
  if (!state.last && !state.after_group && !slot(last, kind)) {
    // Taken before the move below, which empties `script`.
    auto descent = empty_base_descent(script);
    slot(last, kind) = std::move(script);
    state.path.push_back(kind);
    state.path.insert(state.path.end(), descent.begin(), descent.end());
    state.last = state.path.back();
    return true;
  }
  if (state.path.size() > kMaxPath) return false;
  bool nested = false;
  // A repeated kind goes deeper: x_a_b becomes x_{a_b}. Primes take no script of their own, so
  // x'^a is not nested.
  if (state.last == kind) {
    Atom* target = walk(base_of(last, state), state.path, state.path.size());
    nested = !is_primes(target);
  }
  if (!nested) {
    if (state.path.empty() || state.after_group) {
      beside(last, state, kind, std::move(script));
      return true;
    }
    // The other kind belongs to the parent of the newest script: for x_a^b the path [Sub] shrinks
    // to [], which is x, and then becomes [Sup]. If that slot is taken, as for a further _c, a
    // sibling run opens.
    state.path.pop_back();
    Atom* reached = walk(base_of(last, state), state.path, state.path.size());
    if (!reached) return false;
    if (!slot(*reached, kind)) {
      slot(*reached, kind) = std::move(script);
      state.path.push_back(kind);
      state.last = kind;
      return true;
    }
    beside(last, state, kind, std::move(script));
    return true;
  }
  auto descent = empty_base_descent(script);
  Atom* target = walk(base_of(last, state), state.path, state.path.size());
  if (!target || slot(*target, kind)) return false;
  slot(*target, kind) = std::move(script);
  state.path.push_back(kind);
  state.path.insert(state.path.end(), descent.begin(), descent.end());
  state.last = state.path.back();
  return true;
}

bool attach_prime(Atom& last, ScriptState& state) {
  if (state.last == ScriptKind::Sup) {
    Atom* target = walk(base_of(last, state), state.path, state.path.size());
    if (is_primes(target)) {
      add_prime(*target);
      return true;
    }
  }
  return attach_script(last, state, ScriptKind::Sup, one_prime());
}

bool prime_detaches(const Atom& last, const ScriptState& state) {
  // Without an earlier script, or beside a group or sibling run, attach_prime can place the prime.
  if (state.after_group || state.sibling || !state.last) return false;
  std::size_t n = state.path.size();
  const Atom* target = walk(&last, state.path, n);
  if (!target || is_primes(target)) return false;
  // In x_a^b' both slots of x are filled, so the prime detaches.
  if (n == 1 && last.sub && last.sup) return true;
  if (*state.last == ScriptKind::Sup) {
    if (n == 0) return target->sup.has_value();
    if (!target->sup) return false;
  } else if (n == 0) {
    return true;
  }
  if (n == 1) return last.sup.has_value();
  const Atom* reached = walk(&last, state.path, n - 1);
  if (!reached) return true;
  // For x_a_b' the parent is a, and only a superscript already on a detaches the prime.
  return reached->sup.has_value();
}

void push_prime(Atom& atom) {
  auto ends_in_primes = [](const Atoms& list) { return !list.empty() && is_primes(&list.back()); };
  // Once sibling runs exist, only the last one may take the prime, which keeps source order.
  if (!atom.siblings.empty()) {
    auto& s = atom.siblings.back();
    if (s.kind == ScriptKind::Sup && ends_in_primes(s.atoms)) {
      add_prime(s.atoms.back());
    } else {
      atom.siblings.push_back(Sibling{one_prime(), ScriptKind::Sup, false});
    }
    return;
  }
  if (!atom.sup || atom.sup->empty()) {
    atom.sup = one_prime();
  } else if (ends_in_primes(*atom.sup)) {
    add_prime(atom.sup->back());
  } else {
    atom.siblings.push_back(Sibling{one_prime(), ScriptKind::Sup, false});
  }
}

}  // namespace velto_writers::math::parse::scripts
