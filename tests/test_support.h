// test_support.h - small helpers shared by the tests: scratch files and
// byte strings.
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

// A record raised by the driver: its site, kind, word 12 and refused tag,
// and the words every raised record carries.
inline void ExpectRaised(const ErrorRecord &r, std::uint32_t site, std::uint32_t kind,
                         std::uint32_t word12, std::uint32_t argType) {
  EXPECT_STREQ("VIRGA", r.pszSubSystem);
  EXPECT_EQ(site, r.ulSiteCode);
  EXPECT_EQ(kind, r.ulKindCode);
  EXPECT_EQ(2u, r.ulLevel);
  EXPECT_EQ(1u, r.ulWord5);
  EXPECT_EQ(1u, r.ulWord6);
  EXPECT_EQ(word12, r.ulWord12);
  EXPECT_EQ(argType, r.uiArgType);
  EXPECT_EQ(nullptr, r.pszFile);
}

}  // namespace testsupport
