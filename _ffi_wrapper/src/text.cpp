#include "_ffi_wrapper/src/text.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "velto-ast/src/huge_mapping.hpp"

namespace ffi_text {
namespace {

using Byte = unsigned char;

// ---------------------------------------------------------------------------
// str to UTF-8

constexpr std::size_t kSurrogate = static_cast<std::size_t>(-1);

// The end of the chunks of ASCII units from `k` on, each written as bytes
// from `o` on with `kWrite`: before the first chunk that is not all ASCII or
// has fewer units than a chunk left.  Without SSE2 it is `k`, and the
// unit-by-unit loops of the callers do the work.
template <bool kWrite, class U>
std::size_t ascii_chunks(const U* p, std::size_t n, std::size_t k, char* o) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  if constexpr (sizeof(U) == 1) {
    for (; k + 16 <= n; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      if (_mm_movemask_epi8(v) != 0) return k;
      if constexpr (kWrite) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        o += 16;
      }
    }
  } else if constexpr (sizeof(U) == 2) {
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; k + 16 <= n; k += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 8));
      const __m128i wide = _mm_and_si128(_mm_or_si128(a, b), high);
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, zero)) != 0xFFFF) return k;
      if constexpr (kWrite) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(a, b));
        o += 16;
      }
    }
  } else {
    const __m128i high = _mm_set1_epi32(static_cast<int>(0xFFFFFF80u));
    for (; k + 4 <= n; k += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, high), zero)) != 0xFFFF) return k;
      if constexpr (kWrite) {
        const __m128i narrow = _mm_packus_epi16(_mm_packs_epi32(v, v), zero);
        const int bytes = _mm_cvtsi128_si32(narrow);
        std::memcpy(o, &bytes, 4);
        o += 4;
      }
    }
  }
#else
  (void)p, (void)n, (void)o;
#endif
  return k;
}

// The UTF-8 length of the `n` units at `p`, or kSurrogate when one is a
// surrogate.
template <class U>
std::size_t utf8_size(const U* p, std::size_t n) {
  std::size_t size = n;
  for (std::size_t k = 0; k < n;) {
    k = ascii_chunks<false>(p, n, k, nullptr);
    for (const std::size_t stop = std::min(n, k + 16); k < stop; ++k) {
      const std::uint32_t c = p[k];
      if (c < 0x80) continue;
      if (c < 0x800) {
        size += 1;
      } else if (c < 0x10000) {
        if (c >= 0xD800 && c < 0xE000) return kSurrogate;
        size += 2;
      } else {
        size += 3;
      }
    }
  }
  return size;
}

// Writes the UTF-8 form of the `n` units at `p` (none a surrogate) to `o`.
template <class U>
void write_utf8(const U* p, std::size_t n, char* o) {
  for (std::size_t k = 0; k < n;) {
    const std::size_t from = k;
    k = ascii_chunks<true>(p, n, k, o);
    o += k - from;
    for (const std::size_t stop = std::min(n, k + 16); k < stop; ++k) {
      const std::uint32_t c = p[k];
      if (c < 0x80) {
        *o++ = static_cast<char>(c);
      } else if (c < 0x800) {
        *o++ = static_cast<char>(0xC0 | (c >> 6));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (c >> 12));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        *o++ = static_cast<char>(0xF0 | (c >> 18));
        *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
      }
    }
  }
}

template <class U>
bool encode_units(const void* data, std::size_t n, std::string& out) {
  const auto* p = static_cast<const U*>(data);
  const std::size_t size = utf8_size(p, n);
  if (size == kSurrogate) return false;
  out.resize_and_overwrite(size, [&](char* o, std::size_t) {
    write_utf8(p, n, o);
    return size;
  });
  return true;
}

// ---------------------------------------------------------------------------
// UTF-8 to str

// The first byte of 0x80 or more at or after `k`, or `n`.
std::size_t next_non_ascii(const Byte* p, std::size_t n, std::size_t k) {
#if defined(__SSE2__)
  for (; k + 32 <= n; k += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 16));
    if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) break;
  }
  for (; k + 16 <= n; k += 16) {
    const int m = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)));
    if (m != 0) return k + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(m)));
  }
#endif
  while (k < n && p[k] < 0x80) ++k;
  return k;
}

// The length of the well-formed sequence at `k`, whose first byte is 0x80 or
// more, with its code point in `c`; 0 when it is ill-formed (a stray
// continuation byte, an overlong form, a surrogate, past U+10FFFF, cut off).
std::size_t sequence(const Byte* p, std::size_t n, std::size_t k, std::uint32_t& c) {
  const Byte b = p[k];
  auto tail = [&](std::size_t i) { return k + i < n && (p[k + i] & 0xC0) == 0x80; };
  if (b >= 0xC2 && b <= 0xDF) {
    if (!tail(1)) return 0;
    c = (b & 0x1Fu) << 6 | (p[k + 1] & 0x3Fu);
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    if (!tail(1) || !tail(2)) return 0;
    const Byte s = p[k + 1];
    if ((b == 0xE0 && s < 0xA0) || (b == 0xED && s > 0x9F)) return 0;
    c = (b & 0x0Fu) << 12 | (s & 0x3Fu) << 6 | (p[k + 2] & 0x3Fu);
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!tail(1) || !tail(2) || !tail(3)) return 0;
    const Byte s = p[k + 1];
    if ((b == 0xF0 && s < 0x90) || (b == 0xF4 && s > 0x8F)) return 0;
    c = (b & 0x07u) << 18 | (s & 0x3Fu) << 12 | (p[k + 2] & 0x3Fu) << 6 | (p[k + 3] & 0x3Fu);
    return 4;
  }
  return 0;
}

// Copies the ASCII bytes from `k` on to `o` as units, up to the first byte
// that is not ASCII or the end.
template <class U>
void widen_ascii(const Byte* p, std::size_t n, std::size_t& at, U*& to) {
  // In locals, so the loop keeps them in registers.
  std::size_t k = at;
  U* o = to;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // Chunks start before `last`; one compare a chunk.
  const std::size_t last = n >= 16 ? n - 15 : 0;
  for (; k < last; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    if (_mm_movemask_epi8(v) != 0) break;
    if constexpr (sizeof(U) == 1) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    } else if constexpr (sizeof(U) == 2) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
    } else {
      const __m128i lo = _mm_unpacklo_epi8(v, zero);
      const __m128i hi = _mm_unpackhi_epi8(v, zero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi16(lo, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4), _mm_unpackhi_epi16(lo, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpacklo_epi16(hi, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm_unpackhi_epi16(hi, zero));
    }
    o += 16;
  }
#endif
  while (k < n && p[k] < 0x80) *o++ = static_cast<U>(p[k++]);
  at = k;
  to = o;
}

// Gives the system back the whole pages of a long text as far as it has
// been copied, so the text and its copy are not resident in full at once.
// Output under `kFrom` bytes is copied in one step and keeps its pages.
//
// Only a text in a mapping of its own gives pages back: the allocator
// unmaps such a mapping when the text is freed, so its pages are faulted
// in afresh by whatever comes next anyway.  A text inside the program
// break is in the allocator's heap, which keeps freed pages for the next
// request (the next conversion's output, in a process that converts
// again), and giving them back would only have them faulted in again.
class Release {
 public:
  static constexpr std::size_t kFrom = std::size_t{1} << 20;
  static constexpr std::size_t kStep = std::size_t{256} << 10;

  // `give_back` false: the steps are taken, nothing is given back.
  Release(const Byte* p, std::size_t n, bool give_back = true) : step_(n < kFrom ? n : kStep) {
#if defined(__linux__)
    if (give_back && n >= kFrom && !in_break(p)) {
      // A text large enough to have been given huge pages gives back whole
      // ones, which frees them without splitting them first.
      page_ = n >= velto_ast::huge_mapping::kOwnMapping
                  ? std::uintptr_t{velto_ast::huge_mapping::kHugePage}
                  : static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
      from_ = (reinterpret_cast<std::uintptr_t>(p) + page_ - 1) & ~(page_ - 1);
    }
#else
    (void)p, (void)give_back;
#endif
  }

  // The end of the step that starts at `k`, at most `n`.
  std::size_t stop(std::size_t k, std::size_t n) const { return n - k > step_ ? k + step_ : n; }

  // Everything before `p` has been copied and is not read again.
  void upto(const Byte* p) {
#if defined(__linux__)
    if (page_ == 0) return;
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(p) & ~(page_ - 1);
    if (to <= from_) return;
    // Only a hint: the pages are the text's own, and read as zeros or as
    // they were if the system keeps them.
    madvise(reinterpret_cast<void*>(from_), to - from_, MADV_DONTNEED);
    from_ = to;
    any_ = true;
#else
    (void)p;
#endif
  }

  // Whether any page has been given back (and reads as zeros).
  bool any() const { return any_; }

 private:
#if defined(__linux__)
  // Whether `p` lies below the program break, where the heap grows.
  static bool in_break(const Byte* p) {
    return reinterpret_cast<std::uintptr_t>(p) < reinterpret_cast<std::uintptr_t>(sbrk(0));
  }
#endif

  std::size_t step_;
  std::uintptr_t page_ = 0;
  std::uintptr_t from_ = 0;
  bool any_ = false;
};

// Fills `o` with the units of the well-formed UTF-8 `n` bytes at `p`, giving
// back the pages behind the copy as it goes.
template <class U>
void fill_units(const Byte* p, std::size_t n, U* o, Release& release) {
  for (std::size_t k = 0; k < n;) {
    const std::size_t stop = release.stop(k, n);
    while (k < stop) {
      widen_ascii(p, stop, k, o);
      if (k == stop) break;
      std::uint32_t c = 0;
      k += sequence(p, n, k, c);
      *o++ = static_cast<U>(c);
    }
    release.upto(p + k);
  }
}

// Fills `o` with the units of `n` ASCII bytes at `p` (kept as they are) and
// then of the well-formed UTF-8 `rest`.
template <class U>
void fill_units(const Byte* p, std::size_t n, const Byte* rest, std::size_t rest_n, U* o,
                Release& release) {
  Release keep(p, n, false);
  fill_units(p, n, o, keep);
  fill_units(rest, rest_n, o + n, release);
}

}  // namespace

bool encode_utf8(PyObject* str, std::string& out) {
#if PY_VERSION_HEX < 0x030C0000
  if (PyUnicode_READY(str) != 0) {
    PyErr_Clear();
    return false;
  }
#endif
  if (PyUnicode_IS_ASCII(str)) return false;
  const auto n = static_cast<std::size_t>(PyUnicode_GET_LENGTH(str));
  const void* data = PyUnicode_DATA(str);
  switch (PyUnicode_KIND(str)) {
    case PyUnicode_1BYTE_KIND:
      return encode_units<Py_UCS1>(data, n, out);
    case PyUnicode_2BYTE_KIND:
      return encode_units<Py_UCS2>(data, n, out);
    default:
      return encode_units<Py_UCS4>(data, n, out);
  }
}

PyObject* decode_utf8(std::string& text) {
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  const std::size_t n = text.size();
  Release release(p, n);
  // Most output is ASCII: copied into an ASCII str as it is checked, a step
  // at a time, the pages copied given back behind it.
  PyObject* ascii = PyUnicode_New(static_cast<Py_ssize_t>(n), 127);
  if (ascii == nullptr) return nullptr;
  std::size_t first = 0;
  char* to = static_cast<char*>(PyUnicode_DATA(ascii));
  velto_ast::huge_mapping::advise(to, n);
  while (first < n) {
    const std::size_t stop = release.stop(first, n);
    widen_ascii(p, stop, first, to);
    if (first < stop) break;
    release.upto(p + first);
  }
  if (first == n) return ascii;
  // From the first other byte on.  Where pages were given back, the ASCII
  // str holds what was before it; elsewhere the str goes at once, so the
  // one made next can take its room.  The number of characters and the
  // largest are counted, checking the form as the interpreter's decoder
  // does: it alone reports what is ill-formed.
  PyObject* kept = nullptr;
  const Byte* prefix = p;
  if (release.any()) {
    kept = ascii;
    prefix = static_cast<const Byte*>(PyUnicode_DATA(kept));
  } else {
    Py_DECREF(ascii);
  }
  std::size_t units = first;
  std::uint32_t largest = 0;
  for (std::size_t k = first; k < n;) {
    std::uint32_t c = 0;
    const std::size_t length = sequence(p, n, k, c);
    if (length == 0) {
      if (kept != nullptr) {
        std::memcpy(text.data(), prefix, first);
        Py_DECREF(kept);
      }
      return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(n), nullptr);
    }
    largest = std::max(largest, c);
    k += length;
    const std::size_t next = next_non_ascii(p, n, k);
    units += 1 + (next - k);
    k = next;
  }
  PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(units), static_cast<Py_UCS4>(largest));
  if (str != nullptr) {
    void* data = PyUnicode_DATA(str);
    velto_ast::huge_mapping::advise(data, units * PyUnicode_KIND(str));
    const Byte* rest = p + first;
    const std::size_t rest_n = n - first;
    switch (PyUnicode_KIND(str)) {
      case PyUnicode_1BYTE_KIND:
        fill_units(prefix, first, rest, rest_n, static_cast<Py_UCS1*>(data), release);
        break;
      case PyUnicode_2BYTE_KIND:
        fill_units(prefix, first, rest, rest_n, static_cast<Py_UCS2*>(data), release);
        break;
      default:
        fill_units(prefix, first, rest, rest_n, static_cast<Py_UCS4*>(data), release);
        break;
    }
  }
  Py_XDECREF(kept);
  return str;
}

}  // namespace ffi_text
