// column_stats.cpp - the figures of one column (column_stats.h): the
// hash, the exact set and its sketch, and the running figures.

#include "cli/output/column_stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/utf8.h"
#include "frame/host_records.h"

namespace vrgcli {
namespace {

constexpr std::uint64_t GOLDEN = 0x9E3779B97F4A7C15ULL;

// The finalizer of a well-known 64-bit mix: each input bit flips each
// output bit with a chance of about one half.
constexpr std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

constexpr std::uint64_t Rotate(std::uint64_t h, int bits) {
  return h << bits | h >> (64 - bits);
}

// The sketch: 2^PRECISION registers, each the most leading zeros (plus
// one) seen in the hashes whose top PRECISION bits name it.
constexpr int PRECISION = 14;
constexpr std::size_t REGISTERS = std::size_t{1} << PRECISION;
// The set grows by doubling up to this many slots, which hold EXACT_LIMIT
// hashes at a load below two thirds.
constexpr std::size_t MAX_SLOTS = std::size_t{1} << 14;
static_assert(DistinctCount::EXACT_LIMIT * 3 < MAX_SLOTS * 2);

}  // namespace

std::uint64_t HashBytes(std::string_view bytes) {
  std::uint64_t h = GOLDEN ^ Mix(bytes.size() + 1);
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = Rotate(h ^ Mix(word), 29) * GOLDEN;
  }
  if (i < bytes.size()) {
    std::uint64_t word = 0;
    for (std::size_t k = i; k < bytes.size(); ++k)
      word |= std::uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * (k - i));
    h = Rotate(h ^ Mix(word ^ GOLDEN), 29) * GOLDEN;
  }
  return Mix(h);
}

std::uint64_t HashWord(std::uint64_t word) {
  return Mix(Rotate(Mix(word) ^ GOLDEN, 29) * GOLDEN);
}

void DistinctCount::Add(std::uint64_t hash) {
  if (Estimated()) return Sketch(hash);
  if (hash == 0) {
    if (!zero_) zero_ = true, ++held_;
  } else {
    if ((held_ + 1) * 3 > slots_.size() * 2 && slots_.size() < MAX_SLOTS) {
      std::vector<std::uint64_t> old(std::max<std::size_t>(64, slots_.size() * 2));
      old.swap(slots_);
      held_ = zero_ ? 1 : 0;
      for (std::uint64_t h : old)
        if (h != 0) Insert(h);
    }
    Insert(hash);
  }
  if (held_ <= EXACT_LIMIT) return;
  // One past the limit: every hash held goes into the sketch, and the set
  // is given back.
  registers_.assign(REGISTERS, 0);
  if (zero_) Sketch(0);
  for (std::uint64_t h : slots_)
    if (h != 0) Sketch(h);
  std::vector<std::uint64_t>().swap(slots_);
}

void DistinctCount::Insert(std::uint64_t hash) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == hash) return;
    if (slots_[i] == 0) {
      slots_[i] = hash;
      ++held_;
      return;
    }
  }
}

void DistinctCount::Sketch(std::uint64_t hash) {
  const std::size_t index = static_cast<std::size_t>(hash >> (64 - PRECISION));
  // The rest of the bits, with a one after them so that the count of
  // leading zeros stops within them.
  const std::uint64_t rest = hash << PRECISION | std::uint64_t{1} << (PRECISION - 1);
  std::uint8_t rank = 1;
  for (std::uint64_t bit = std::uint64_t{1} << 63; (rest & bit) == 0; bit >>= 1) ++rank;
  if (rank > registers_[index]) registers_[index] = rank;
}

std::uint64_t DistinctCount::Count() const {
  if (!Estimated()) return held_;
  const double m = static_cast<double>(REGISTERS);
  double sum = 0;
  std::size_t empty = 0;
  for (std::uint8_t r : registers_) {
    sum += std::ldexp(1.0, -static_cast<int>(r));
    if (r == 0) ++empty;
  }
  double estimate = 0.7213 / (1 + 1.079 / m) * m * m / sum;
  // Few registers set yet: counting the empty ones is the closer estimate.
  if (estimate <= 2.5 * m && empty > 0) estimate = m * std::log(m / static_cast<double>(empty));
  return static_cast<std::uint64_t>(std::llround(estimate));
}

namespace {

// A number's value for comparing and for its hash: an integer as the
// float it equals, -0 as 0.
double NumberOf(const host::Value &v) {
  const double d = v.type == TYPE_LONG ? static_cast<double>(v.l) : v.d;
  return d == 0 ? 0.0 : d;
}

}  // namespace

void ColumnStats::Add(const host::Value &value, std::string_view stored, std::size_t characters) {
  ++values_;
  if (stored.size() > longestBytes_) longestBytes_ = stored.size();
  if (characters > longestCharacters_) longestCharacters_ = characters;
  if (stored.empty()) {
    ++blank_;
    return;
  }
  switch (field_.kind) {
    case 'N': {
      if (value.type != TYPE_LONG && value.type != TYPE_FLOAT) break;
      const double d = NumberOf(value);
      std::uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      distinct_.Add(HashWord(bits));
      host::Value number = value;
      number.s = {};
      if (minimum_.Absent() || d < NumberOf(minimum_)) minimum_ = number;
      if (maximum_.Absent() || d > NumberOf(maximum_)) maximum_ = number;
      break;
    }
    case 'D':
      distinct_.Add(HashWord(value.date));
      if (value.date == 0) break;  // a text that is no date
      if (minimum_.Absent() || value.date < minimum_.date) minimum_ = host::Value::Date(value.date);
      if (maximum_.Absent() || value.date > maximum_.date) maximum_ = host::Value::Date(value.date);
      break;
    case 'L':
      distinct_.Add(HashWord(value.l != 0 ? 1 : 0));
      break;
    default:
      distinct_.Add(HashBytes(stored));
  }
}

std::size_t Utf8CharacterCount(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) {
    const std::size_t n = base::Utf8SequenceAt(text.substr(i));
    i += n == 0 ? 1 : n;
  }
  return characters;
}

}  // namespace vrgcli
