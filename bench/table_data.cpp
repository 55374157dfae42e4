// table_data.cpp - deterministic records and their lines (see table_data.h).
#include "table_data.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace bench {
namespace {

// A 64-bit mix of the index: every field draws from its own bits.
std::uint64_t Mix(std::uint64_t x) {
  // The addition keeps index 0 from mixing to 0, as the shifts and multiplications alone would.
  // Each step can be undone (the multipliers are odd), so different indexes give different
  // results.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// MakeRecord picks from these three lists with a literal % 20, so each must keep at least 20
// entries. Changing a text changes the generated tables.
const char *const kFirst[] = {"Anna", "Bert",  "Clara", "Dieter", "Eva",  "Frank", "Greta",
                              "Hans", "Ida",   "Jonas", "Karl",   "Lena", "Max",   "Nora",
                              "Otto", "Paula", "Rolf",  "Sofie",  "Tom",  "Ute"};
const char *const kLast[] = {"Abel",     "Brandt", "Castell",   "Dorn",       "Engel",
                             "Fischer",  "Gross",  "Hoffmann",  "Imhof",      "Jaeger",
                             "Keller",   "Lorenz", "Marquardt", "Neumann",    "Oberlin",
                             "Pfeiffer", "Quast",  "Richter",   "Schumacher", "Tannenberger"};
const char *const kCity[] = {"Aachen",      "Bonn",       "Celle",     "Dresden",    "Essen",
                             "Frankfurt O", "Goslar",     "Hamburg",   "Ingolstadt", "Jena",
                             "Kiel",        "Luebeck",    "Muenchen",  "Nuernberg",  "Osnabrueck",
                             "Potsdam",     "Regensburg", "Stuttgart", "Trier",      "Ulm"};

// Copies `text` into a field buffer of `width`, cut to the width and with
// trailing blanks dropped (the writer drops them too).
std::uint8_t Place(char *pDst, std::uint32_t width, const std::string &text) {
  // The buffer must hold width + 1 bytes, since the closing zero lands at pDst[width] when the
  // text fills the field, as "Tannenberger, Dieter" does with its 20 characters. The width must
  // also fit the 8-bit length returned.
  std::size_t n = text.size() < width ? text.size() : width;
  while (n > 0 && text[n - 1] == ' ') --n;
  std::memcpy(pDst, text.data(), n);
  pDst[n] = 0;
  return static_cast<std::uint8_t>(n);
}

}  // namespace

Record MakeRecord(std::uint64_t index, Shape shape) {
  // Two mixes feed one record: h decides the texts, the empty values and PAID, g the amount and
  // the date. Drawing from other bits changes the records.
  const std::uint64_t h = Mix(index);
  const std::uint64_t g = Mix(index ^ 0x5bd1e995ull);
  Record rec{};
  const char *first = kFirst[h % 20];
  const char *last = kLast[(h >> 5) % 20];
  std::string name;
  switch ((h >> 10) % 20) {
    case 0:  // empty
      break;
    case 1:
    case 2:
    case 3:  // "Last, First": holds a comma
      name = std::string(last) + ", " + first;
      break;
    case 4:
      name = last;
      break;
    default:
      name = std::string(first) + " " + last;
  }
  std::string city = ((h >> 15) % 25 == 0) ? std::string() : std::string(kCity[(h >> 20) % 20]);
  // A blank separates the fields in this shape, so a blank inside a value would split it and an
  // empty value would shift those after it. "Abel, Anna" becomes "Abel,_Anna"; its comma may stay.
  if (shape == Shape::BLANK) {
    for (char &c : name)
      if (c == ' ') c = '_';
    for (char &c : city)
      if (c == ' ') c = '_';
    if (name.empty()) name = "N";
    if (city.empty()) city = "C";
  }
  rec.ucNameLen = Place(rec.szName, 20, name);
  rec.ucCityLen = Place(rec.szCity, 15, city);

  // At most 999999.99, which with a minus sign takes 10 of the field's 12 characters.
  rec.lCents = static_cast<std::int64_t>(g % 100000000ull);
  if ((g >> 40) % 10 == 0 && rec.lCents != 0) rec.lCents = -rec.lCents;
  // Without an enclosure an empty date would leave a gap between two blanks, so only the enclosed
  // shape has one, for about one record in 33. ulDue then keeps the 0 that rec{} gave it.
  const bool emptyDate = shape == Shape::ENCLOSED && (h >> 25) % 33 == 0;
  if (!emptyDate) {
    const std::uint32_t y = 2000 + static_cast<std::uint32_t>((g >> 32) % 30);
    const std::uint32_t m = 1 + static_cast<std::uint32_t>((g >> 45) % 12);
    // Stopping at day 28 makes the date valid in every month.
    const std::uint32_t d = 1 + static_cast<std::uint32_t>((g >> 50) % 28);
    rec.ulDue = y * 10000 + m * 100 + d;
  }
  rec.fPaid = ((h >> 30) & 1) != 0;
  return rec;
}

std::string AmountText(std::int64_t lCents) {
  // Digits from the right: two decimals, the point, then the integer part.
  char text[32];
  char *p = text + sizeof text;
  std::uint64_t mag = static_cast<std::uint64_t>(lCents < 0 ? -lCents : lCents);
  for (int i = 0; i < 2; ++i, mag /= 10) *--p = static_cast<char>('0' + mag % 10);
  *--p = '.';
  // Runs at least once, so amounts under 1.00 get their leading zero: -5 gives 5, 0, the point, 0
  // and the sign, read as "-0.05".
  do {
    *--p = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag != 0);
  if (lCents < 0) *--p = '-';
  return std::string(p, text + sizeof text);
}

// An enclosed line looks like "Abel, Anna","Bonn",-0.05,20070309,T. Empty texts keep their quotes,
// while an empty date leaves nothing between its commas. WritePeerTableFile searches for this
// layout.
void AppendLine(const Record &rec, Shape shape, std::string &out) {
  const bool enclosed = shape == Shape::ENCLOSED;
  const char sep = enclosed ? ',' : ' ';
  if (enclosed) out += '"';
  out.append(rec.szName, rec.ucNameLen);
  if (enclosed) out += '"';
  out += sep;
  if (enclosed) out += '"';
  out.append(rec.szCity, rec.ucCityLen);
  if (enclosed) out += '"';
  out += sep;
  out += AmountText(rec.lCents);
  out += sep;
  if (rec.ulDue != 0) {
    char date[8];
    std::uint32_t v = rec.ulDue;
    for (int i = 7; i >= 0; --i, v /= 10) date[i] = static_cast<char>('0' + v % 10);
    out.append(date, 8);
  }
  out += sep;
  out += rec.fPaid ? 'T' : 'F';
  out += "\r\n";
}

namespace {

// Streams lines into a file in large writes.
class FileSink {
 public:
  // Binary mode keeps the C library from translating the CR LF on Windows.
  explicit FileSink(const std::string &path) : f_(std::fopen(path.c_str(), "wb")) {
    if (!f_) throw std::runtime_error("cannot create " + path);
    // The spare 64 KB lets a line go past the flush mark without the buffer growing.
    buf_.reserve(kFlushAt + 65536);
  }
  // Does not flush: a complete file needs Close().
  ~FileSink() {
    if (f_) std::fclose(f_);
  }
  std::string &buf() { return buf_; }
  void MaybeFlush(bool force) {
    if (buf_.size() >= kFlushAt || (force && !buf_.empty())) {
      if (std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size())
        throw std::runtime_error("short write of a generated table");
      written_ += buf_.size();
      buf_.clear();
    }
  }
  // Counts buffered bytes too, so where a table ends does not depend on flushing.
  std::uint64_t size() const { return written_ + buf_.size(); }
  void Close() {
    MaybeFlush(true);
    if (std::fclose(f_) != 0) throw std::runtime_error("cannot close a generated table");
    f_ = nullptr;
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;
  std::FILE *f_;
  std::string buf_;
  std::uint64_t written_ = 0;
};

}  // namespace

// Writes lines made by appendLine(record number, buffer) until the file
// holds at least ulTargetBytes, then the end marker.
template <typename AppendLineFn>
TableFile WriteLines(const std::string &path, std::uint64_t ulTargetBytes,
                     AppendLineFn appendLine) {
  FileSink sink(path);
  TableFile t;
  t.path = path;
  do {
    // The callback must only append: the buffer still holds earlier lines not yet flushed.
    appendLine(t.ulRecords, sink.buf());
    ++t.ulRecords;
    sink.MaybeFlush(false);
  } while (sink.size() < ulTargetBytes);
  // The marker comes after the target is reached and counts in ulBytes.
  sink.buf() += '\x1A';
  t.ulBytes = sink.size();
  sink.Close();
  return t;
}

TableFile WriteTableFile(const std::string &path, Shape shape, std::uint64_t ulTargetBytes) {
  return WriteLines(path, ulTargetBytes, [shape](std::uint64_t ulRecord, std::string &buf) {
    AppendLine(MakeRecord(ulRecord, shape), shape, buf);
  });
}

TableFile WriteLongLineFile(const std::string &path, std::uint64_t ulTargetBytes) {
  // A fixed text of letters, blanks and commas; each value is a slice of it.
  std::string text(1 << 16, 'a');
  std::uint64_t s = 12345;
  for (char &c : text) {
    s = Mix(s);
    const unsigned k = static_cast<unsigned>(s % 32);
    // Of 32 values, 0 to 3 give a blank, 4 a comma and the rest letters, 27 giving 'b'. No quote
    // can occur, so none ends a value early.
    c = k < 4 ? ' ' : k == 4 ? ',' : static_cast<char>('a' + k % 26);
  }
  return WriteLines(path, ulTargetBytes, [&text](std::uint64_t ulRecord, std::string &buf) {
    const std::uint64_t h = Mix(ulRecord ^ 0xabcdefull);
    for (std::uint32_t f = 0; f < LONG_LINE_FIELDS; ++f) {
      const std::uint64_t r = Mix(h + f);
      // Gives 1000 to 2999 bytes, under the field's width of 3000.
      std::size_t len =
          LONG_LINE_WIDTH / 3 + static_cast<std::size_t>(r % (2 * LONG_LINE_WIDTH / 3));
      // The modulus keeps the whole slice inside the text.
      std::size_t at = static_cast<std::size_t>((r >> 20) % (text.size() - len));
      while (len > 0 && text[at + len - 1] == ' ') --len;
      if (f > 0) buf += ',';
      buf += '"';
      buf.append(text, at, len);
      buf += '"';
    }
    buf += "\r\n";
  });
}

TableFile WritePeerTableFile(const std::string &path, std::uint64_t ulTargetBytes) {
  std::string line;
  return WriteLines(path, ulTargetBytes, [&line](std::uint64_t ulRecord, std::string &buf) {
    line.clear();
    AppendLine(MakeRecord(ulRecord, Shape::ENCLOSED), Shape::ENCLOSED, line);
    // QTY goes after AMOUNT, the third comma outside the quoted NAME and CITY.
    std::size_t at = line.find("\",\"");
    // In "Abel, Anna","Bonn",-0.05,20070309,T the first search stops at 11, NAME's closing quote.
    // Offset 14 starts CITY, whose closing quote at 18 leads to the comma at 19; the next search
    // finds the one at 25, after AMOUNT. Starting at + 3 also works for an empty CITY, whose
    // closing quote is right there.
    at = line.find(',', line.find('"', at + 3) + 1);
    at = line.find(',', at + 1);
    const std::uint64_t h = Mix(ulRecord ^ 0x1f2e3d4cull);
    // At most six digits and a sign, which fills N 7 exactly.
    const long long qty = static_cast<long long>(h % 1000000) * ((h >> 40) % 13 == 0 ? -1 : 1);
    buf.append(line, 0, at + 1);
    buf += std::to_string(qty);
    // Starts at the comma already copied, so it is written again after QTY: -0.05,42,20070309.
    buf.append(line, at);
  });
}

}  // namespace bench
