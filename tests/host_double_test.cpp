// host_double_test.cpp - the host double's own promises, where a fault in
// the double would make the driver's tests pass or fail for the wrong
// reason: number and date texts, the accounting of driver buffers, file
// handles and names, the translation pair, fault injection and the value
// pool.
#include <fcntl.h>
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/host_records.h"
#include "frame/host_services.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "host/value_text.h"
#include "test_support.h"

namespace {

using testsupport::ReadBytes;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

// ---- Numbers and dates as text -------------------------------------------

TEST(HostNumbers, RenderRightAlignedRoundedHalfAwayFromZeroOrStars) {
  struct Case {
    double value;
    bool isLong;  // rendered through RtLongToText (value is an integer)
    std::uint32_t width, dec;
    const char *text;
  } const cases[] = {
      {42, true, 6, 2, " 42.00"},
      {-7, true, 4, 0, "  -7"},
      {-2147483648.0, true, 11, 0, "-2147483648"},
      {12345, true, 4, 0, "****"},
      {12345, true, 7, 2, "*******"},  // 8 characters needed
      {0.125, false, 5, 2, " 0.13"},   // a binary tie: away from zero, not to even
      {2.5, false, 3, 0, "  3"},
      {-2.5, false, 3, 0, " -3"},
      {1.005, false, 6, 2, "  1.01"},   // rounded on the shortest decimal form
      {-0.001, false, 5, 2, " 0.00"},   // no minus sign on a zero result
      {9.995, false, 5, 2, "10.00"},    // carry into a new integer digit
      {99999.5, false, 5, 0, "*****"},  // the carry makes it too wide
      {0.5, false, 3, 2, "***"},        // "0.50" does not fit in 3
      {1e300, false, 10, 2, "**********"},
      {123.456, false, 7, 3, "123.456"},
      // Past 15 decimals the rounding is on the shortest form's digits:
      // a negative number that rounds to zero has no minus sign either.
      {-1e-20, false, 20, 16, "  0.0000000000000000"},
      {-4e-17, false, 20, 16, "  0.0000000000000000"},
      {-6e-17, false, 20, 16, " -0.0000000000000001"},  // the first kept place rounds up
      {-0.0, false, 20, 18, "0.000000000000000000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.width) + "," +
                 std::to_string(c.dec));
    const std::size_t mark = brelom::ValueMark();
    const char *text = c.isLong ? RtLongToText(static_cast<std::int32_t>(c.value), c.width, c.dec)
                                : RtFloatToText(brelom::MakeFloat(c.value), c.width, c.dec);
    EXPECT_STREQ(c.text, text);
    brelom::ReleaseValues(mark);
  }
}

TEST(HostNumbers, ReadLongOnlyWithoutFractionDigitsAndDecimalsElseFloat) {
  struct Case {
    const char *text;
    std::uint32_t width, dec;
    std::uint32_t tag;
    double value;
  } const cases[] = {
      {"  42  ", 6, 0, TYPE_LONG, 42},
      {"-7.   ", 6, 0, TYPE_LONG, -7},  // a point without digits after it
      {"+3", 2, 0, TYPE_LONG, 3},
      {"12.50 ", 6, 0, TYPE_FLOAT, 12.5},
      {"12    ", 6, 2, TYPE_FLOAT, 12},  // decimals in the field make it a float
      {"0.5", 3, 1, TYPE_FLOAT, 0.5},
      {".5", 2, 1, TYPE_FLOAT, 0.5},
      {"2147483648", 10, 0, TYPE_FLOAT, 2147483648.0},  // does not fit 32 bits
      {"-2147483648", 11, 0, TYPE_LONG, -2147483648.0},
      {"      ", 6, 0, TYPE_LONG, 0},
      {" .    ", 6, 2, TYPE_FLOAT, 0},
      {"1 2", 3, 0, TYPE_LONG, 0},  // unparsable: 0
      {"1.2.3", 5, 0, TYPE_LONG, 0},
      {"abc", 3, 0, TYPE_LONG, 0},
      {"12345", 2, 0, TYPE_LONG, 12},  // only the width is read
      {"7\0"
       "99",
       4, 0, TYPE_LONG, 7},  // a NUL ends the text
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" width " + std::to_string(c.width) + " dec " +
                 std::to_string(c.dec));
    const std::size_t mark = brelom::ValueMark();
    ValueCell cell{0xDEAD, 0};
    RtTextToNumber(&cell, c.text, c.width, c.dec);
    ASSERT_EQ(c.tag, cell.uiType);
    if (c.tag == TYPE_LONG) {
      EXPECT_EQ(static_cast<std::int32_t>(c.value), static_cast<std::int32_t>(cell.ulValue));
    } else {
      EXPECT_EQ(c.value, brelom::FloatOf(cell.ulValue));
    }
    brelom::ReleaseValues(mark);
  }
}

// WriteFixed is what a host prints when it must print what the service
// renders: the same text, without the padding, for every number and every
// number of decimals a field can have, on the fast path and off it.
TEST(HostNumbers, FixedTextIsTheRenderedTextWithoutItsPadding) {
  const double values[] = {
      0.0,    -0.0,    0.125,          -2.5, 1.005,  654.895, 9.995,
      -1e-20, 6e-17,   -0.0049,        1e15, 0x1p40, -1e22,   1.7976931348623157e308,
      5e-324, 1e6 / 3, -123456789.125, 0.1};
  const std::size_t mark = brelom::ValueMark();
  for (double d : values) {
    for (std::uint32_t dec = 0; dec <= 28; ++dec) {
      SCOPED_TRACE(std::to_string(d) + " to " + std::to_string(dec));
      std::string rendered = RtFloatToText(brelom::MakeFloat(d), 400, dec);
      rendered.erase(0, rendered.find_first_not_of(' '));
      char text[brelom::FixedTextMax(28)];
      const char *end = brelom::WriteFixed(text, d, dec);
      ASSERT_LE(static_cast<std::size_t>(end - text), brelom::FixedTextMax(dec));
      EXPECT_EQ(rendered, std::string(text, static_cast<std::size_t>(end - text)));
    }
  }
  brelom::ReleaseValues(mark);
}

// The value of number text is the nearest double, however many digits it
// has; beyond a double's range there is none, and the service reads 0.
TEST(HostNumbers, NumberTextReadsAsTheNearestDoubleOrNoneBeyondRange) {
  struct Case {
    std::string text;
    bool read;
    double value;
  } const cases[] = {
      {"0.1", true, 0.1},
      {"-.5", true, -0.5},
      {"7.", true, 7},
      {"+12.25", true, 12.25},
      {"9007199254740993", true, 9007199254740992.0},  // a tie, to even
      {"0.1000000000000000055511151231257827", true, 0.1},
      {"123456789012345678901234567890", true, 1.2345678901234568e29},
      {"1.5e3", true, 1500},
      {"-25E-1", true, -2.5},
      {"1" + std::string(400, '0'), false, 0},
      {"0." + std::string(400, '0') + "1", false, 0},
      {"1e-400", false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    double value = 42;
    EXPECT_EQ(c.read, brelom::NumberOfText(c.text, value));
    EXPECT_EQ(c.read ? c.value : 42, value);
    if (c.text.find_first_of("eE") != std::string::npos) continue;  // the service reads no exponent
    const std::size_t mark = brelom::ValueMark();
    ValueCell cell{};
    RtTextToNumber(&cell, c.text.data(), static_cast<std::uint32_t>(c.text.size()), 2);
    ASSERT_EQ(TYPE_FLOAT, cell.uiType);
    EXPECT_EQ(c.value, brelom::FloatOf(cell.ulValue));
    brelom::ReleaseValues(mark);
  }
}

TEST(HostNumbers, FloatRenderingReadsBackToTheRoundedValue) {
  const std::size_t mark = brelom::ValueMark();
  for (double d : {3.14159, -1234.5678, 0.0049, 1e6 / 3}) {
    const char *text = RtFloatToText(brelom::MakeFloat(d), 12, 3);
    ValueCell cell{};
    RtTextToNumber(&cell, text, 12, 3);
    ASSERT_EQ(TYPE_FLOAT, cell.uiType) << text;
    EXPECT_NEAR(d, brelom::FloatOf(cell.ulValue), 0.0005) << text;
  }
  brelom::ReleaseValues(mark);
}

TEST(HostDates, EightDigitTextBlankForEmptyAndInvalidDays) {
  struct Case {
    const char *text;
    std::uint32_t date;    // what the text reads as
    const char *rendered;  // the date's text
  } const cases[] = {
      {"20240229", 20240229, "20240229"}, {"00010101", 10101, "00010101"},
      {"20230229", 0, "        "},  // not a leap year
      {"19991301", 0, "        "},        {"2024021 ", 0, "        "},
      {"        ", 0, "        "},        {"", 0, "        "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const std::size_t mark = brelom::ValueMark();
    const VrgWord date = RtTextToDate(c.text);
    EXPECT_EQ(c.date, brelom::DateOf(date));
    EXPECT_STREQ(c.rendered, RtDateToText(date));
    brelom::ReleaseValues(mark);
  }
}

// The calendar's own month and day are one byte: numbers past 255 must not
// wrap round to a day.
TEST(HostDates, CalendarDaysAreTheGregorianDaysOfTheYearsOneTo9999) {
  struct Case {
    std::uint32_t y, m, d;
    bool day;
  } const cases[] = {
      {2024, 2, 29, true},   {2023, 2, 29, false},  {1900, 2, 29, false}, {2000, 2, 29, true},
      {1, 1, 1, true},       {9999, 12, 31, true},  {0, 1, 1, false},     {10000, 1, 1, false},
      {2024, 4, 31, false},  {2024, 0, 1, false},   {2024, 1, 0, false},  {2024, 13, 1, false},
      {2024, 257, 1, false}, {2024, 2, 285, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
    EXPECT_EQ(c.day, brelom::IsCalendarDay(c.y, c.m, c.d));
  }
}

TEST(HostText, CopiesCutToTheWidthAndPadWithBlanks) {
  const std::size_t mark = brelom::ValueMark();
  const VrgWord str = RtMakeString("ab\0cd", 5);
  struct Case {
    bool fromString;
    const char *text;
    std::uint32_t width;
    std::string field;
  } const cases[] = {
      {true, nullptr, 7, std::string("ab\0cd  ", 7)},  // the whole length, NUL included
      {true, nullptr, 3, std::string("ab\0", 3)},
      {false, "xyz", 5, "xyz  "},
      {false, "xyz", 2, "xy"},
      {false, "", 3, "   "},
  };
  for (const Case &c : cases) {
    char field[8];
    std::memset(field, '#', sizeof field);
    if (c.fromString) {
      RtCopyString(field, str, c.width);
    } else {
      RtCopyText(field, c.text, c.width);
    }
    EXPECT_EQ(c.field, std::string(field, c.width));
    EXPECT_EQ('#', field[c.width]) << "nothing written past the width";
  }
  brelom::ReleaseValues(mark);
}

// The fills and copies take word-sized steps for short lengths: every
// length and starting offset up to past those steps writes exactly its
// bytes.
TEST(HostText, FillsAndCopiesOfEveryShortLengthWriteExactlyTheirBytes) {
  const std::size_t mark = brelom::ValueMark();
  const std::string source = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!?";
  for (std::uint32_t offset = 0; offset < 8; ++offset) {
    for (std::uint32_t width = 0; width <= 80; ++width) {
      for (std::uint32_t length : {0u, width / 2, width, width + 3}) {
        const std::string text = source.substr(0, std::min<std::size_t>(length, source.size()));
        std::string want(width, ' ');
        want.replace(0, std::min<std::size_t>(text.size(), width), text, 0, width);

        char area[100];
        std::memset(area, '#', sizeof area);
        RtCopyText(area + offset, text.c_str(), width);
        EXPECT_EQ(want, std::string(area + offset, width)) << "text " << length << "/" << width;
        EXPECT_EQ(std::string(offset, '#'), std::string(area, offset));
        EXPECT_EQ('#', area[offset + width]);

        std::memset(area, '#', sizeof area);
        RtCopyString(area + offset,
                     RtMakeString(text.data(), static_cast<std::uint32_t>(text.size())), width);
        EXPECT_EQ(want, std::string(area + offset, width)) << "string " << length << "/" << width;
        EXPECT_EQ('#', area[offset + width]);
      }
      char area[100];
      std::memset(area, '#', sizeof area);
      RtFill(area + offset, 'x', width);
      EXPECT_EQ(std::string(offset, '#') + std::string(width, 'x') + '#',
                std::string(area, offset + width + 1))
          << "fill " << width;
    }
  }
  brelom::ReleaseValues(mark);
}

// ---- Driver buffers --------------------------------------------------------

TEST(HostMemory, EveryBlockIsCountedAndNullIsHarmless) {
  const brelom::AllocStats before = brelom::Allocations();
  void *a = RtAlloc(10);
  void *b = RtAlloc(0);
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_NE(a, b);
  EXPECT_EQ(before.live + 2, brelom::Allocations().live);
  RtFill(a, 0x41, 10);
  RtFree(a);
  RtFree(b);
  RtFree(nullptr);
  const brelom::AllocStats after = brelom::Allocations();
  EXPECT_EQ(before.allocs + 2, after.allocs);
  EXPECT_EQ(before.frees + 2, after.frees);
  EXPECT_EQ(before.live, after.live);
}

#if GTEST_HAS_DEATH_TEST
// (Damaged guards: memory_guards_test.cpp.)
TEST(HostMemoryDeathTest, SecondFreeAborts) {
  EXPECT_DEATH(
      {
        void *p = RtAlloc(8);
        RtFree(p);
        RtFree(p);
      },
      "not a live block");
}
#endif

// ---- Files -------------------------------------------------------------------

TEST(HostFiles, OpenAddsTheExtensionOnlyWhenTheLastNameHasNone) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.File("sub.d"));
  struct Case {
    std::string name, ext, resolved;
  } const cases[] = {
      {dir.File("plain"), ".VRG", dir.File("plain.VRG")},
      {dir.File("sub.d/inner"), ".VRG", dir.File("sub.d/inner.VRG")},  // a '.' in a folder
      {dir.File("has.txt"), ".VRG", dir.File("has.txt")},
      {dir.File("bare"), "dat", dir.File("bare.dat")},
      {dir.File("none"), "", dir.File("none")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name + " + " + c.ext);
    const char *resolved = nullptr;
    std::uint32_t area[25];
    const VrgHandle h = RtFileOpen(c.name.c_str(), c.ext.c_str(), RT_CREATE, area, &resolved);
    ASSERT_GT(h, 0);
    ASSERT_NE(nullptr, resolved);
    EXPECT_EQ(c.resolved, resolved);
    EXPECT_EQ(1u, RtFileWrite(h, "x", 1));
    RtFileClose(h);
    EXPECT_EQ("x", ReadBytes(c.resolved));
  }
}

TEST(HostFiles, HandlesAreNeverZeroAndMissingFilesAnswerMinusOne) {
  ScratchDir dir;
  const std::string path = WriteBytes(dir.File("t.txt"), "hello");
  std::vector<VrgHandle> handles;
  for (int i = 0; i < 4; ++i) {
    const VrgHandle h = RtFileOpen(path.c_str(), "", RT_OPEN_EXISTING, nullptr, nullptr);
    ASSERT_GT(h, 0);
    for (VrgHandle other : handles) EXPECT_NE(other, h);
    handles.push_back(h);
  }
  char buf[8];
  EXPECT_EQ(5u, RtFileRead(handles[0], buf, sizeof buf));
  EXPECT_EQ(0u, RtFileRead(handles[0], buf, sizeof buf)) << "0 at the end";
  RtFileSeek(handles[0], 0, 0);
  EXPECT_EQ(5u, RtFileRead(handles[0], buf, sizeof buf)) << "again from the start";
  for (VrgHandle h : handles) RtFileClose(h);

  const char *resolved = "untouched";
  EXPECT_EQ(VRG_NO_FILE,
            RtFileOpen(dir.File("missing").c_str(), ".VRG", RT_OPEN_EXISTING, nullptr, &resolved));
  EXPECT_STREQ("untouched", resolved);
  EXPECT_EQ(VRG_NO_FILE,
            RtFileOpen(dir.File("no/such/dir/x").c_str(), "", RT_CREATE, nullptr, nullptr));
  EXPECT_EQ(VRG_NO_FILE, RtFileOpen(dir.File("").c_str(), "", RT_OPEN_EXISTING, nullptr, nullptr))
      << "a folder";
}

TEST(HostFiles, EachFileCallLeavesTheSystemsReasonOfItsOutcome) {
  ScratchDir dir;
  const std::string path = WriteBytes(dir.File("t.txt"), "hello");
  EXPECT_EQ(VRG_NO_FILE,
            RtFileOpen(dir.File("missing").c_str(), "", RT_OPEN_EXISTING, nullptr, nullptr));
  EXPECT_EQ(ENOENT, brelom::LastFileError());
  EXPECT_EQ(VRG_NO_FILE, RtFileOpen(dir.File("").c_str(), "", RT_OPEN_EXISTING, nullptr, nullptr));
  EXPECT_EQ(EISDIR, brelom::LastFileError());
  const VrgHandle h = RtFileOpen(path.c_str(), "", RT_OPEN_EXISTING, nullptr, nullptr);
  ASSERT_GT(h, 0);
  EXPECT_EQ(0, brelom::LastFileError()) << "a success clears it";
  RtFileClose(h);
  char buf[4];
  EXPECT_EQ(0xFFFFFFFFu, RtFileRead(h, buf, sizeof buf));
  EXPECT_EQ(EBADF, brelom::LastFileError()) << "a closed handle";
  EXPECT_EQ(VRG_NO_FILE,
            RtFileOpen(dir.File("missing").c_str(), "", RT_OPEN_EXISTING, nullptr, nullptr));
  brelom::ResetFaults();
  brelom::FailAt(brelom::Service::OPEN, 1);
  EXPECT_EQ(VRG_NO_FILE, RtFileOpen(path.c_str(), "", RT_OPEN_EXISTING, nullptr, nullptr));
  EXPECT_EQ(0, brelom::LastFileError()) << "an injected failure has no system reason";
  brelom::ResetFaults();
#if defined(__linux__)
  const VrgHandle full = RtFileOpen("/dev/full", "", RT_CREATE, nullptr, nullptr);
  ASSERT_GT(full, 0);
  EXPECT_EQ(0u, RtFileWrite(full, "abcd", 4));
  EXPECT_EQ(ENOSPC, brelom::LastFileError());
  RtFileClose(full);
#endif
}

#if defined(__linux__)
TEST(HostFiles, AShortWriteShowsInTheAnswerAtOnce) {
  const VrgHandle h = RtFileOpen("/dev/full", "", RT_CREATE, nullptr, nullptr);
  ASSERT_GT(h, 0);
  EXPECT_EQ(0u, RtFileWrite(h, "abcd", 4));
  RtFileClose(h);
}
#endif

// ---- Files the host created itself ------------------------------------------

#if defined(_WIN32)
int NewFile(const std::string &path) {
  return _open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, 0600);
}
std::string BytesOf(int fd) {
  _lseek(fd, 0, SEEK_SET);
  char buf[64];
  const int n = _read(fd, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}
void CloseFd(int fd) {
  _close(fd);
}
#else
int NewFile(const std::string &path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}
std::string BytesOf(int fd) {
  lseek(fd, 0, SEEK_SET);
  char buf[64];
  const ssize_t n = read(fd, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}
void CloseFd(int fd) {
  close(fd);
}
#endif

// The create of the adopted name writes through the adopted descriptor:
// the file behind it gets the bytes, and the name itself is never opened
// (here it names no file, and none is made there).  The caller's
// descriptor stays open and the caller's after the close.
TEST(HostFiles, TheCreateOfAnAdoptedNameWritesThroughItsDescriptorAndOpensNothing) {
  ScratchDir dir;
  const int fd = NewFile(dir.File("made.partial"));
  ASSERT_GE(fd, 0);
  const std::string name = dir.File("t.VRG");
  ASSERT_TRUE(brelom::AdoptForCreate(name, fd));
  EXPECT_TRUE(brelom::AdoptionWaiting());
  const char *resolved = nullptr;
  const VrgHandle h = RtFileOpen(dir.File("t").c_str(), ".VRG", RT_CREATE, nullptr, &resolved);
  ASSERT_GT(h, 0);
  EXPECT_FALSE(brelom::AdoptionWaiting()) << "used once, then forgotten";
  EXPECT_STREQ(name.c_str(), resolved);
  EXPECT_EQ(3u, RtFileWrite(h, "abc", 3));
  RtFileClose(h);
  EXPECT_EQ(std::string(), ReadBytes(name)) << "the adopted name was opened";
  EXPECT_EQ("abc", BytesOf(fd)) << "the caller's descriptor is still open and sees the bytes";
  CloseFd(fd);
  EXPECT_EQ(0u, brelom::OpenFiles());
}

// An adoption that is not used never lingers: the next open of another
// name, or for reading, the next close, an injected open failure, the next
// adoption and an adoption of -1 each close it, and that open goes on as
// if there had been none.
TEST(HostFiles, AnAdoptionNotUsedIsClosedByTheNextCall) {
  ScratchDir dir;
  const std::string name = dir.File("t.vrg");
  const std::string other = WriteBytes(dir.File("other.vrg"), "xy");
  const struct Case {
    const char *what;
    void (*next)(const std::string &name, const std::string &other);
  } cases[] = {
      {"a create of another name",
       [](const std::string &, const std::string &o) {
         const VrgHandle h = RtFileOpen(o.c_str(), "", RT_CREATE, nullptr, nullptr);
         ASSERT_GT(h, 0);
         RtFileClose(h);
       }},
      {"an open of the name for reading",
       [](const std::string &n, const std::string &) {
         EXPECT_EQ(VRG_NO_FILE, RtFileOpen(n.c_str(), "", RT_OPEN_EXISTING, nullptr, nullptr))
             << "read as the name is: there is no file";
       }},
      {"a close", [](const std::string &, const std::string &) { RtFileClose(12345); }},
      {"an injected open failure",
       [](const std::string &n, const std::string &) {
         brelom::ResetFaults();
         brelom::FailAt(brelom::Service::OPEN, 1);
         EXPECT_EQ(VRG_NO_FILE, RtFileOpen(n.c_str(), "", RT_CREATE, nullptr, nullptr));
         brelom::ResetFaults();
       }},
      {"an adoption of -1",
       [](const std::string &n, const std::string &) { brelom::AdoptForCreate(n, -1); }},
  };
  const int fd = NewFile(dir.File("made.partial"));
  ASSERT_GE(fd, 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(brelom::AdoptForCreate(name, fd));
    c.next(name, other);
    EXPECT_FALSE(brelom::AdoptionWaiting());
    // Whatever comes next is served as without an adoption.
    const VrgHandle h = RtFileOpen(name.c_str(), "", RT_CREATE, nullptr, nullptr);
    ASSERT_GT(h, 0);
    EXPECT_EQ(1u, RtFileWrite(h, "z", 1));
    RtFileClose(h);
    EXPECT_EQ("z", ReadBytes(name));
    EXPECT_EQ(std::string(), BytesOf(fd));
    std::remove(name.c_str());
  }
  ASSERT_TRUE(brelom::AdoptForCreate(name, fd));
  ASSERT_TRUE(brelom::AdoptForCreate(other, fd)) << "the next adoption replaces the first";
  const VrgHandle h = RtFileOpen(name.c_str(), "", RT_CREATE, nullptr, nullptr);
  ASSERT_GT(h, 0);
  RtFileClose(h);
  EXPECT_EQ(std::string(), BytesOf(fd));
  CloseFd(fd);
  EXPECT_EQ(0u, brelom::OpenFiles());
}

#if !defined(_WIN32)
// A range presented as the whole file: reads end at its end, seeks stay in
// it, the descriptor's own position never moves, and the next open of
// another name (or for writing) finds no presentation waiting.
TEST(HostFiles, APresentedRangeIsReadAsTheWholeFile) {
  ScratchDir dir;
  const std::string path = WriteBytes(dir.File("t.vrg"), "line1\r\nline2\r\nline3\r\n");
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(brelom::PresentRange(path, fd, 7, 7));
  const VrgHandle h = RtFileOpen(dir.File("t").c_str(), ".vrg", RT_OPEN_EXISTING, nullptr, nullptr);
  ASSERT_GT(h, 0);
  char buf[32];
  ASSERT_EQ(7u, RtFileRead(h, buf, sizeof buf));
  EXPECT_EQ("line2\r\n", std::string(buf, 7));
  EXPECT_EQ(0u, RtFileRead(h, buf, sizeof buf));
  EXPECT_EQ(7, RtFileSeek(h, 0, 2));
  EXPECT_EQ(2, RtFileSeek(h, 2, 0));
  ASSERT_EQ(5u, RtFileRead(h, buf, sizeof buf));
  EXPECT_EQ("ne2\r\n", std::string(buf, 5));
  RtFileClose(h);
  EXPECT_EQ(0, lseek(fd, 0, SEEK_CUR));

  // Not for this open: dropped, and the open goes on as without one.
  ASSERT_TRUE(brelom::PresentRange(path, fd, 7, 7));
  const VrgHandle whole =
      RtFileOpen(dir.File("other").c_str(), "", RT_OPEN_EXISTING, nullptr, nullptr);
  EXPECT_EQ(VRG_NO_FILE, whole);
  const VrgHandle again = RtFileOpen(path.c_str(), "", RT_OPEN_EXISTING, nullptr, nullptr);
  ASSERT_GT(again, 0);
  EXPECT_EQ(21u, RtFileRead(again, buf, sizeof buf));
  RtFileClose(again);
  close(fd);
  EXPECT_EQ(0u, brelom::OpenFiles());
}
#endif

TEST(HostFaults, TheNthCallFailsAndEveryCallIsCounted) {
  ScratchDir dir;
  const std::string path = WriteBytes(dir.File("t.txt"), std::string(10, 'a'));
  brelom::ResetFaults();
  const VrgHandle in = RtFileOpen(path.c_str(), "", RT_OPEN_EXISTING, nullptr, nullptr);
  ASSERT_GT(in, 0);
  char buf[4];
  brelom::FailAt(brelom::Service::READ, 2);
  EXPECT_EQ(4u, RtFileRead(in, buf, 4));
  EXPECT_EQ(0xFFFFFFFFu, RtFileRead(in, buf, 4));
  EXPECT_EQ(4u, RtFileRead(in, buf, 4)) << "only the 2nd call fails";
  EXPECT_EQ(3u, brelom::CallCount(brelom::Service::READ));
  RtFileClose(in);

  const VrgHandle out = RtFileOpen(dir.File("o.txt").c_str(), "", RT_CREATE, nullptr, nullptr);
  ASSERT_GT(out, 0);
  brelom::FailAt(brelom::Service::WRITE, 2, /*fromThenOn=*/true);
  EXPECT_EQ(2u, RtFileWrite(out, "ab", 2));
  EXPECT_EQ(0u, RtFileWrite(out, "cd", 2));
  EXPECT_EQ(0u, RtFileWrite(out, "ef", 2));
  RtFileClose(out);
  EXPECT_EQ("ab", ReadBytes(dir.File("o.txt"))) << "a failing write writes nothing";

  brelom::FailAt(brelom::Service::OPEN, 3);  // counted since the reset: two opens so far
  EXPECT_EQ(VRG_NO_FILE, RtFileOpen(path.c_str(), "", RT_OPEN_EXISTING, nullptr, nullptr));
  EXPECT_EQ(3u, brelom::CallCount(brelom::Service::OPEN));

  brelom::ResetFaults();
  EXPECT_EQ(0u, brelom::CallCount(brelom::Service::READ));
  const VrgHandle again = RtFileOpen(path.c_str(), "", RT_OPEN_EXISTING, nullptr, nullptr);
  ASSERT_GT(again, 0) << "disarmed";
  RtFileClose(again);
}

// ---- Translation -------------------------------------------------------------

TEST(HostTranslation, PairIsReversibleAndKeepsAscii) {
  unsigned char all[256], there[256], back[256];
  for (int b = 0; b < 256; ++b) all[b] = static_cast<unsigned char>(b);
  brelom::ClearRecords();
  RtTranslateOut(there, all, 256);
  RtTranslateIn(back, there, 256);
  bool moved = false;
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(all[b], back[b]) << "byte " << b;
    if (b < 0x80) {
      EXPECT_EQ(all[b], there[b]) << "byte " << b;
    }
    moved = moved || there[b] != all[b];
  }
  EXPECT_TRUE(moved) << "the high half is translated";
  RtTranslateIn(there, all, 256);  // the other way round, in place afterwards
  RtTranslateOut(there, there, 256);
  EXPECT_EQ(0, std::memcmp(all, there, 256));

  const auto &calls = brelom::Transfers();
  ASSERT_EQ(4u, calls.size());
  EXPECT_EQ(brelom::TransferCall::TRANSLATE_OUT, calls[0].kind);
  EXPECT_EQ(brelom::TransferCall::TRANSLATE_IN, calls[1].kind);
  EXPECT_EQ(256u, calls[1].count);
}

// ---- Values ------------------------------------------------------------------

TEST(HostValues, StringsAreWritableCopiesReleasedToTheMark) {
  const std::size_t mark = brelom::ValueMark();
  char source[] = "a\0b";
  const VrgWord s = RtMakeString(source, 3);
  source[0] = 'z';
  char *chars = reinterpret_cast<char *>(s);
  EXPECT_EQ(std::string("a\0b", 3), brelom::StringOf(s)) << "a copy, NUL included";
  EXPECT_EQ('\0', chars[3]) << "a NUL after the characters";
  chars[2] = 'c';
  EXPECT_EQ(std::string("a\0c", 3), brelom::StringOf(s));
  EXPECT_EQ(mark + 1, brelom::LiveValues());

  // Many values made and released over and over keep the pool flat, and a
  // value made after a release does not disturb one made before the mark.
  for (int round = 0; round < 3; ++round) {
    const std::size_t inner = brelom::ValueMark();
    for (int i = 0; i < 100000; ++i) RtMakeString("0123456789", 10);
    brelom::ReleaseValues(inner);
    EXPECT_EQ(mark + 1, brelom::LiveValues());
  }
  EXPECT_EQ(std::string("a\0c", 3), brelom::StringOf(s));
  brelom::ReleaseValues(mark);
  EXPECT_EQ(mark, brelom::LiveValues());
}

// The one pair of conversions: what CellOf makes, ValueOf gives back, a
// STRING's text viewed in the pool value itself; a Tagged value goes into
// the cell as its raw payload, whatever its tag.
TEST(HostValues, CellOfAndValueOfAreInverseAndAStringIsViewedInPlace) {
  const host::ValueScope scope;
  const std::size_t mark = brelom::ValueMark();
  const std::string text("ab\0c ", 5);
  const host::Value made[] = {host::Value::String(text),   host::Value::String(""),
                              host::Value::Long(-7),       host::Value::Float(2.25),
                              host::Value::Date(20240229), host::Value::Date(0),
                              host::Value::Logic(true)};
  for (const host::Value &v : made) {
    SCOPED_TRACE(v.type);
    const ValueCell cell = host::CellOf(v);
    EXPECT_EQ(cell.uiType, v.type);
    const host::Value back = host::ValueOf(cell);
    EXPECT_EQ(back.type, v.type);
    switch (v.type) {
      case TYPE_STRING:
        EXPECT_EQ(back.s, v.s);
        EXPECT_EQ(static_cast<const void *>(back.s.data()),
                  reinterpret_cast<const void *>(cell.ulValue))
            << "viewed in the pool value, not copied";
        EXPECT_NE(static_cast<const void *>(back.s.data()), static_cast<const void *>(v.s.data()))
            << "the cell holds a copy of the caller's text";
        break;
      case TYPE_FLOAT:
        EXPECT_EQ(back.d, v.d);
        break;
      case TYPE_DATE:
        EXPECT_EQ(back.date, v.date);
        break;
      default:
        EXPECT_EQ(back.l, v.l);
    }
  }
  EXPECT_EQ(mark + 3, brelom::LiveValues()) << "two strings and a float made in the pool";

  const ValueCell raw = host::CellOf(host::Value::Tagged(TYPE_STRING, 0x1234));
  EXPECT_EQ(raw.uiType, TYPE_STRING);
  EXPECT_EQ(raw.ulValue, 0x1234u) << "a Tagged payload is put unchanged";
  EXPECT_EQ(mark + 3, brelom::LiveValues());

  // A value kept from an earlier answer is filled in place: tag and member
  // follow the new cell, and it is no longer Tagged.
  host::Value kept = host::Value::Tagged(TYPE_LONG, 5);
  host::ValueOf(host::CellOf(host::Value::Float(1.5)), kept);
  EXPECT_EQ(kept.type, TYPE_FLOAT);
  EXPECT_EQ(kept.d, 1.5);
  EXPECT_FALSE(kept.isRaw);
  EXPECT_TRUE(host::Value{}.Absent());
  EXPECT_FALSE(host::Value::Long(0).Absent());
}

TEST(HostValues, NamesAreInternedAndOutliveThePool) {
  const VrgWord a = RtMakeName("DIR/T.VRG");
  EXPECT_EQ(a, RtMakeName("DIR/T.VRG"));
  EXPECT_NE(a, RtMakeName("DIR/U.VRG"));
  const std::size_t mark = brelom::ValueMark();
  EXPECT_EQ("DIR/T.VRG", brelom::StringOf(RtNameToString(a)));
  EXPECT_EQ("", brelom::StringOf(RtNameToString(0)));
  brelom::ReleaseValues(mark);
  EXPECT_EQ("DIR/T.VRG", brelom::NameOf(a));
}

// ---- Method tables and the parent ---------------------------------------------

TEST(HostParent, MergeTakesOverridesAndParentSlotsAreDistinct) {
  const MethodTable &parent = host::parent::Table();
  for (std::uint32_t s = 0; s < METHOD_COUNT; ++s)
    for (std::uint32_t t = s + 1; t < METHOD_COUNT; ++t)
      ASSERT_NE(parent.slot[s], parent.slot[t]) << s << " and " << t;

  MethodTable merged = parent, overrides{};
  overrides.slot[3] = parent.slot[50];
  RtMergeMethods(&merged, &merged, &overrides, METHOD_COUNT);
  EXPECT_EQ(parent.slot[50], merged.slot[3]);
  EXPECT_EQ(parent.slot[4], merged.slot[4]);
}

TEST(HostParent, FieldsKeptUpToTheCountAnnouncedAndReleasedAtClose) {
  host::parent::Reset();
  const MethodTable &parent = host::parent::Table();
  WorkArea wa{};
  ASSERT_EQ(0, SlotAs<MethodAreaCount>(parent, SLOT_SETFIELDEXTENT)(&wa, 2));
  FieldDescriptor fd{};
  fd.uiType = TYPE_STRING;
  for (std::uint32_t len : {3u, 5u}) {
    fd.uiLen = len;
    ASSERT_EQ(0, SlotAs<MethodField>(parent, SLOT_ADDFIELD)(&wa, &fd));
  }
  EXPECT_EQ(host::parent::PARENT_REFUSED, SlotAs<MethodField>(parent, SLOT_ADDFIELD)(&wa, &fd));
  ASSERT_EQ(2u, wa.uiFieldCount);
  EXPECT_EQ(5u, wa.lpFields[1].uiLen);
  EXPECT_EQ(3u, host::parent::Calls(SLOT_ADDFIELD));

  host::parent::FailSlot(SLOT_CLOSE, 9);
  EXPECT_EQ(9, SlotAs<MethodArea>(parent, SLOT_CLOSE)(&wa));
  EXPECT_NE(nullptr, wa.lpFields) << "a failing slot does nothing else";
  host::parent::Reset();
  EXPECT_EQ(0, SlotAs<MethodArea>(parent, SLOT_CLOSE)(&wa));
  EXPECT_EQ(nullptr, wa.lpFields);
  EXPECT_EQ(0u, wa.uiFieldCount);
}

TEST(HostArea, ErrorMethodKeepsCopiesAndSlot54CountsPerArea) {
  const MethodTable &registered = host::Driver::Get().Registered();
  host::Area a(registered), b(registered);
  const auto *bytes = reinterpret_cast<const unsigned char *>(a.ext());
  for (std::size_t i = 0; i < sizeof(VrgAreaExt); ++i) ASSERT_EQ(0, bytes[i]) << "zero extension";

  ErrorRecord r{};
  r.ulSiteCode = 1101;
  EXPECT_EQ(host::ERROR_ANSWER, a.Call<MethodError>(SLOT_ERROR, &r, 0u));
  r.ulSiteCode = 1120;  // the copy is the record as it was at the call
  EXPECT_EQ(host::ERROR_ANSWER, a.Call<MethodError>(SLOT_ERROR, &r, 0u));
  ASSERT_EQ(2u, a.Raised().size());
  EXPECT_EQ(1101u, a.Raised()[0].ulSiteCode);
  EXPECT_EQ(1120u, a.Raised()[1].ulSiteCode);
  EXPECT_TRUE(b.Raised().empty()) << "records stay with their area";

  a.Call<MethodArea>(SLOT_SETTLE);
  EXPECT_EQ(1u, a.Slot54Calls());
  EXPECT_EQ(0u, b.Slot54Calls());

  // A work area the host did not make still gets the answer.
  WorkArea stray{};
  EXPECT_EQ(host::ERROR_ANSWER, SlotAs<MethodError>(registered, SLOT_ERROR)(&stray, &r, 0));
}

}  // namespace
