// column_stats.h - what `vrg stat` learns of one column in one pass over a
// table, in memory that does not grow with the table.
//
// Per column: the longest value (its bytes as the table holds them and its
// characters), the number of blank values, the least and the greatest
// value of a numeric or date column, and the number of distinct values
// that are not blank.  The distinct count is exact while a column holds at
// most DistinctCount::EXACT_LIMIT of them; past that it is an estimate, and
// says so: a HyperLogLog sketch of 2^14 registers (about 0.8% standard
// error) over a 64-bit hash of each value.  Nothing in it is random, so the
// same table gives the same figures every time.
//
// Values are the driver's: a character value's text as stored (without its
// trailing blanks), a number as the host's number (an integer and a float
// of the same value are one value, as are 0 and -0), a date as YYYYMMDD, a
// logical as true or false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/layout/field_list.h"
#include "host/host.h"

namespace vrgcli {

// A 64-bit hash of `bytes` whose every bit depends on every byte: words of
// eight bytes mixed one after another, the length folded in.
std::uint64_t HashBytes(std::string_view bytes);
// The same mixing for one 64-bit word.
std::uint64_t HashWord(std::uint64_t word);

// The number of distinct hashes it was given: exact up to EXACT_LIMIT of
// them (an open-addressed set that grows to at most 2^14 slots), then
// estimated by a HyperLogLog sketch of the same hashes (2^14 bytes), the
// set given back.  Two different values with the same 64-bit hash count as
// one: at 10,000 values the chance of that is below one in 10^11.
class DistinctCount {
 public:
  static constexpr std::size_t EXACT_LIMIT = 10000;

  void Add(std::uint64_t hash);
  std::uint64_t Count() const;                            // rounded when estimated
  bool Estimated() const { return !registers_.empty(); }  // past EXACT_LIMIT
  // Adds the hashes `other` was given: the count is then the one a single
  // count of both gives, exact or estimated alike (a union of the sets,
  // the switch to the sketch at the same total, registers the greatest of
  // the two, as every register is the greatest of its hashes').
  void Merge(const DistinctCount &other);
  // The count as bytes of this program's own, and back (into an empty one).
  void Save(std::string &into) const;
  void Restore(std::string_view &from);

 private:
  void Insert(std::uint64_t hash);  // into the set, which has room
  void Sketch(std::uint64_t hash);  // into the registers

  std::vector<std::uint64_t> slots_;     // the set: 0 is an empty slot
  bool zero_ = false;                    // the hash 0, which no slot can hold
  std::size_t held_ = 0;                 // distinct hashes in the set and zero_
  std::vector<std::uint8_t> registers_;  // the sketch, once estimated
};

class ColumnStats {
 public:
  explicit ColumnStats(const FieldSpec &field) : field_(field) {}

  // One record's value of the column.  `stored`: its text as the record
  // holds it, without the blanks around it (for a character value: the
  // value's text without its trailing blanks); empty is a blank value.
  // `characters`: the characters of `stored`.  `value`: the driver's value,
  // NO_VALUE for a blank numeric or logical field.
  void Add(const host::Value &value, std::string_view stored, std::size_t characters);

  const FieldSpec &Field() const { return field_; }
  std::uint64_t Values() const { return values_; }  // every record's, blank or not
  std::uint64_t Blank() const { return blank_; }
  std::size_t LongestBytes() const { return longestBytes_; }
  std::size_t LongestCharacters() const { return longestCharacters_; }
  const DistinctCount &Distinct() const { return distinct_; }
  // The least and the greatest number or date; NO_VALUE for another kind
  // of column, or when no value was given that is not blank.
  const host::Value &Minimum() const { return minimum_; }
  const host::Value &Maximum() const { return maximum_; }

  // Takes in the figures of `later`, a column of the same field over the
  // records that follow this one's: the figures of one pass over both
  // (a least or greatest value that ties keeps the first one's, as one
  // pass does).  For a table read in pieces.
  void Merge(const ColumnStats &later);
  // The figures as bytes of this program's own, and back (into a column
  // of the same field with no value yet).
  std::string Saved() const;
  void Restore(std::string_view saved);

 private:
  FieldSpec field_;
  std::uint64_t values_ = 0, blank_ = 0;
  std::size_t longestBytes_ = 0, longestCharacters_ = 0;
  DistinctCount distinct_;
  host::Value minimum_, maximum_;
};

// The characters of `text` read as UTF-8, a byte that starts no valid
// sequence counting as one (as it prints as U+FFFD).
std::size_t Utf8CharacterCount(std::string_view text);

}  // namespace vrgcli
