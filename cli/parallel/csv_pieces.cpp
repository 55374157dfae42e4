// csv_pieces.cpp - cutting a text input at rows' ends.

#include "cli/parallel/csv_pieces.h"

#include <algorithm>

#include "cli/parallel/text_counts.h"

namespace vrgcli::parallel {

std::size_t PieceCutter::Cut(std::string_view text, bool atEnd) {
  if (!started_) {
    // The place to look from: `chunk` bytes in, or the line end byte that
    // reaches `lines` when one comes sooner.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, text.size()));
    const TextCounts counted = CountText(text.substr(0, n));
    std::uint64_t ends = counted.lf + counted.cr;
    std::size_t from = n;
    if (ends >= lines_) {
      ends = 0;
      for (from = 0;; ++from)  // ends within the n bytes counted
        if ((text[from] == '\n' || text[from] == '\r') && ++ends == lines_) break;
    }
    if (ends < lines_ && n < chunk_) {
      if (!atEnd) return 0;
      return text.size();  // the rest is one piece
    }
    started_ = true;
    at_ = from;
    odd_ =
        quotes_ && ((from == n ? counted.quotes : CountText(text.substr(0, from)).quotes) & 1) != 0;
  }
  for (; at_ < text.size(); ++at_) {
    const char c = text[at_];
    if (c == '"') {
      odd_ = quotes_ && !odd_;
      continue;
    }
    if (odd_ || (c != '\n' && c != '\r')) continue;
    if (c == '\r') {
      if (at_ + 1 == text.size()) break;  // an LF may follow
      if (text[at_ + 1] == '\n') continue;
    }
    const std::size_t cut = at_ + 1;
    started_ = false;
    return cut;
  }
  if (!atEnd) return 0;
  started_ = false;
  return text.size();
}

}  // namespace vrgcli::parallel
