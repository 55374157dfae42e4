// test_support.h - small helpers shared by the tests: scratch files, byte
// strings, field descriptors and the one check of raised failure records.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/host_records.h"
#include "host/host.h"

namespace testsupport {

// A fresh directory per test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = "vrg-";
    if (info) leaf += std::string(info->test_suite_name()) + "-" + info->name();
    for (char &c : leaf)
      if (c == '/') c = '_';
    // Builds of the same tests may run side by side: keep their files apart.
    leaf += '-';
    leaf += std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    path_ = std::filesystem::temp_directory_path() / leaf;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string &name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes exactly these bytes (binary) and answers the path.
inline std::string WriteBytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The whole file as bytes; empty when it does not exist.
inline std::string ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Field descriptors by type: character, numeric, date and logical.
inline host::Field C(std::uint32_t len) {
  return {"C", TYPE_STRING, len};
}
inline host::Field N(std::uint32_t len, std::uint32_t dec = 0) {
  return {"N", TYPE_FLOAT, len, dec};
}
inline host::Field D() {
  return {"D", TYPE_DATE, 8};
}
inline host::Field L() {
  return {"L", TYPE_LOGIC, 1};
}

// Field i of the record buffer as it stands, trailing blanks dropped.
inline std::string FieldText(host::Table &t, std::uint32_t i) {
  const WorkArea *wa = t.wa();
  std::string s(reinterpret_cast<const char *>(wa->pRecord + wa->pFieldOffsets[i]),
                wa->lpFields[i].uiLen);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Lays out `fields`, sets the enclosure when `enclosure` is not empty and
// opens a file of `dir` holding `bytes`.
inline void OpenBytes(host::Table &t, const ScratchDir &dir, const std::vector<host::Field> &fields,
                      const std::string &bytes, const std::string &enclosure = "") {
  const std::string path = WriteBytes(dir.File("t.txt"), bytes);
  ASSERT_EQ(t.Layout(fields), 0);
  if (!enclosure.empty()) t.SetEnclosure(enclosure);
  ASSERT_EQ(t.Open(path), 0);
}

// A failure record as its 25 numbered words (pointer words as addresses).
inline std::array<std::uint64_t, 25> Words(const ErrorRecord &r) {
  return {reinterpret_cast<std::uintptr_t>(r.pszSubSystem),
          r.ulSiteCode,
          r.ulKindCode,
          r.ulWord3,
          r.ulLevel,
          r.ulWord5,
          r.ulWord6,
          r.ulWord7,
          r.ulWord8,
          r.ulWord9,
          reinterpret_cast<std::uintptr_t>(r.pszFile),
          r.ulWord11,
          r.ulWord12,
          r.ulWord13,
          r.ulWord14,
          r.ulWord15,
          r.ulWord16,
          r.ulWord17,
          r.ulWord18,
          r.ulWord19,
          r.uiArgType,
          r.ulWord21,
          r.ulWord22,
          r.ulWord23,
          r.ulWord24};
}

// What sets one raised failure record apart from another: its site and
// kind, word 12 (1 for a failure of the table's file) and the tag of a
// refused value.
struct Raise {
  std::uint32_t site, kind, word12 = 0, argType = 0;
};

// The one check of the failure records a work area raised: `raised` (an
// area's Raised(), or a copy of it) holds exactly `want`, in order, and
// each record is whole: the subsystem "VIRGA", its site and kind, level 2,
// words 5 and 6 set to 1, word 12 and the tag as wanted and every other
// word zero, so that a word left over from an earlier failure shows.
inline void ExpectRaised(const std::vector<ErrorRecord> &raised, const std::vector<Raise> &want) {
  ASSERT_EQ(want.size(), raised.size()) << "records raised";
  for (std::size_t i = 0; i < want.size(); ++i) {
    const ErrorRecord &r = raised[i];
    const Raise &w = want[i];
    ASSERT_NE(nullptr, r.pszSubSystem) << "record " << i;
    EXPECT_STREQ("VIRGA", r.pszSubSystem) << "record " << i;
    std::array<std::uint64_t, 25> words{};
    words[0] = reinterpret_cast<std::uintptr_t>(r.pszSubSystem);
    words[1] = w.site;
    words[2] = w.kind;
    words[4] = 2;
    words[5] = 1;
    words[6] = 1;
    words[12] = w.word12;
    words[20] = w.argType;
    const std::array<std::uint64_t, 25> got = Words(r);
    for (std::size_t n = 0; n < words.size(); ++n)
      EXPECT_EQ(words[n], got[n]) << "record " << i << ", word " << n;
  }
}

// The common case: exactly one record raised, this one.
inline void ExpectRaised(const std::vector<ErrorRecord> &raised, std::uint32_t site,
                         std::uint32_t kind, std::uint32_t word12 = 0, std::uint32_t argType = 0) {
  ExpectRaised(raised, {{site, kind, word12, argType}});
}

}  // namespace testsupport
