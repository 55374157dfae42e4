// column_stats.cpp - the figures of one column (column_stats.h): the
// hash, the exact set and its sketch, and the running figures.

#include "cli/output/column_stats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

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

// Numbers of eight bytes, least significant first, and back.
void PutNumber(std::string &into, std::uint64_t n) {
  for (int i = 0; i < 8; ++i, n >>= 8) into.push_back(static_cast<char>(n & 0xFF));
}

std::uint64_t TakeNumber(std::string_view &from) {
  if (from.size() < 8) throw std::length_error("column figures end early");
  std::uint64_t n = 0;
  for (int i = 7; i >= 0; --i)
    n = n << 8 | static_cast<unsigned char>(from[static_cast<std::size_t>(i)]);
  from.remove_prefix(8);
  return n;
}

}  // namespace

void DistinctCount::Merge(const DistinctCount &other) {
  if (!other.Estimated()) {
    if (other.zero_) Add(0);
    for (std::uint64_t h : other.slots_)
      if (h != 0) Add(h);
    return;
  }
  if (!Estimated()) {
    registers_.assign(REGISTERS, 0);
    if (zero_) Sketch(0);
    for (std::uint64_t h : slots_)
      if (h != 0) Sketch(h);
    std::vector<std::uint64_t>().swap(slots_);
  }
  for (std::size_t i = 0; i < REGISTERS; ++i)
    registers_[i] = std::max(registers_[i], other.registers_[i]);
}

void DistinctCount::Save(std::string &into) const {
  if (Estimated()) {
    PutNumber(into, 1);
    into.append(reinterpret_cast<const char *>(registers_.data()), registers_.size());
    return;
  }
  PutNumber(into, 0);
  PutNumber(into, zero_ ? 1 : 0);
  PutNumber(into, held_ - (zero_ ? 1 : 0));
  for (std::uint64_t h : slots_)
    if (h != 0) PutNumber(into, h);
}

void DistinctCount::Restore(std::string_view &from) {
  if (TakeNumber(from) == 1) {
    if (from.size() < REGISTERS) throw std::length_error("column figures end early");
    registers_.assign(from.begin(), from.begin() + REGISTERS);
    from.remove_prefix(REGISTERS);
    return;
  }
  if (TakeNumber(from) != 0) Add(0);
  for (std::uint64_t n = TakeNumber(from); n > 0; --n) Add(TakeNumber(from));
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

void ColumnStats::Merge(const ColumnStats &later) {
  values_ += later.values_;
  blank_ += later.blank_;
  longestBytes_ = std::max(longestBytes_, later.longestBytes_);
  longestCharacters_ = std::max(longestCharacters_, later.longestCharacters_);
  distinct_.Merge(later.distinct_);
  if (later.minimum_.Absent()) return;  // so is its maximum
  const bool date = field_.kind == 'D';
  const auto less = [&](const host::Value &a, const host::Value &b) {
    return date ? a.date < b.date : NumberOf(a) < NumberOf(b);
  };
  if (minimum_.Absent() || less(later.minimum_, minimum_)) minimum_ = later.minimum_;
  if (maximum_.Absent() || less(maximum_, later.maximum_)) maximum_ = later.maximum_;
}

std::string ColumnStats::Saved() const {
  std::string saved;
  PutNumber(saved, values_);
  PutNumber(saved, blank_);
  PutNumber(saved, longestBytes_);
  PutNumber(saved, longestCharacters_);
  for (const host::Value *v : {&minimum_, &maximum_}) {
    std::uint64_t bits;
    std::memcpy(&bits, &v->d, sizeof bits);
    PutNumber(saved, v->type);
    PutNumber(saved, static_cast<std::uint32_t>(v->l));
    PutNumber(saved, bits);
    PutNumber(saved, v->date);
  }
  distinct_.Save(saved);
  return saved;
}

void ColumnStats::Restore(std::string_view saved) {
  values_ = TakeNumber(saved);
  blank_ = TakeNumber(saved);
  longestBytes_ = static_cast<std::size_t>(TakeNumber(saved));
  longestCharacters_ = static_cast<std::size_t>(TakeNumber(saved));
  for (host::Value *v : {&minimum_, &maximum_}) {
    *v = host::Value{};
    v->type = static_cast<std::uint32_t>(TakeNumber(saved));
    v->l = static_cast<std::int32_t>(static_cast<std::uint32_t>(TakeNumber(saved)));
    const std::uint64_t bits = TakeNumber(saved);
    std::memcpy(&v->d, &bits, sizeof bits);
    v->date = static_cast<std::uint32_t>(TakeNumber(saved));
  }
  distinct_.Restore(saved);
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
