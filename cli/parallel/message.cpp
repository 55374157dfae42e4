// message.cpp - taking a job's or a result's parts back, and failures
// carried between processes.

#include "cli/parallel/message.h"

#include <stdexcept>

#include "cli/errors.h"

namespace vrgcli::parallel {

// Takes numbers and strings off a message by moving one position forward, and builds failures and
// notes on top of those two steps. Nothing in the bytes marks what a part is, so each Take
// function must read in exactly the order its Put function wrote. Exceptions become a kind and a
// text on one side and are thrown again from them on the other.
std::uint64_t MessageReader::Number() {
  if (from_.size() - at_ < 8) throw TableError("a worker's message ends early");
  std::uint64_t n = 0;
  // The highest byte goes in first: 2C 01 and six zeros give 1, then 1 << 8 | 0x2C = 300. The cast
  // keeps bytes from 0x80 up from sign-extending over the rest.
  for (int i = 7; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(from_[at_ + i]);
  at_ += 8;
  return n;
}

std::string_view MessageReader::Text() {
  const std::uint64_t length = Number();
  // Compared with the bytes left, since at_ + length could wrap for a huge length.
  if (from_.size() - at_ < length) throw TableError("a worker's message ends early");
  const std::string_view text = from_.substr(at_, length);
  at_ += length;
  return text;
}

void CatchFailure(const std::function<void()> &body, Failure &failure) {
  failure = Failure{};
  try {
    body();
  } catch (const UsageError &e) {
    failure = {Failure::USAGE, e.what()};
  } catch (const InputError &e) {
    failure = {Failure::INPUT, e.what()};
  } catch (const TableError &e) {
    // Handlers are tried in order, so the general one below must stay last or it would hide the
    // specific kinds.
    failure = {Failure::TABLE, e.what()};
  } catch (const std::exception &e) {
    failure = {Failure::OTHER, e.what()};
  }
}

void PutFailure(MessageWriter &out, const Failure &failure) {
  out.Number(failure.kind).Text(failure.message);
}

Failure TakeFailure(MessageReader &in) {
  Failure failure;
  const std::uint64_t kind = in.Number();
  // Checked before the cast, so that Rethrow's switch covers each kind it can get.
  if (kind > Failure::OTHER) throw TableError("a worker's message is damaged");
  failure.kind = static_cast<Failure::Kind>(kind);
  failure.message = std::string(in.Text());
  return failure;
}

void Rethrow(const Failure &failure) {
  switch (failure.kind) {
    case Failure::NONE:
      return;
    case Failure::USAGE:
      throw UsageError(failure.message);
    case Failure::INPUT:
      throw InputError(failure.message);
    case Failure::TABLE:
      throw TableError(failure.message);
    case Failure::OTHER:
      throw std::runtime_error(failure.message);
  }
}

void PutNotes(MessageWriter &out, const std::vector<CapturedNote> &notes) {
  out.Number(notes.size());
  for (const CapturedNote &note : notes) out.Text(note.key).Text(note.line);
}

std::vector<CapturedNote> TakeNotes(MessageReader &in) {
  std::vector<CapturedNote> notes;
  for (std::uint64_t n = in.Number(); n > 0; --n) {
    CapturedNote note;
    note.key = std::string(in.Text());
    note.line = std::string(in.Text());
    notes.push_back(std::move(note));
  }
  return notes;
}

}  // namespace vrgcli::parallel
