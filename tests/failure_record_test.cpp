// failure_record_test.cpp - the failure records the driver raises through a
// work area's error method, as the host receives them.
//
// Each failure must reach the error method (slot 76) as one complete record
// (subsystem, site, kind, level 2, words 5 and 6 set, word 12 only for the
// table's file, the refused tag) with every other word zero, and the method
// that raised must answer what the error method answered.  The driver builds
// every record in one shared template, so a record must carry nothing of the
// failure raised before it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "frame/host_records.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using testsupport::ExpectRaised;
using testsupport::Raise;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

class FailureRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    host::Driver::Get().Registered();  // its saved parent table stays for the process
    live_ = brelom::Allocations().live;
  }
  void TearDown() override {
    EXPECT_EQ(live_, brelom::Allocations().live) << "every buffer given back";
  }

  ScratchDir dir_;
  std::uint64_t live_ = 0;
};

TEST_F(FailureRecord, OpenOfMissingFileRaisesSite1101WithWord12) {
  host::Table t;
  ASSERT_EQ(0, t.Layout({{"NAME", TYPE_STRING, 10}}));
  EXPECT_EQ(host::ERROR_ANSWER, t.Open(dir_.File("missing.txt")));
  ExpectRaised(t.Raised(), 1101, 0, 1);
}

// One failure after another, each chosen so that a word left over from the
// one before (word 12 of a file failure, the tag of a refused value) would
// show.  Every raising call answers the error method's answer unchanged.
TEST_F(FailureRecord, EachRecordCarriesOnlyItsOwnWords) {
  const std::string existing = WriteBytes(dir_.File("one.txt"), "\"ab\",12,XY\r\n\x1A");
  const std::vector<host::Field> fields = {
      {"NAME", TYPE_STRING, 4}, {"N", TYPE_FLOAT, 3}, {"ODD", 4, 2}};

  {
    host::Table missing;
    ASSERT_EQ(0, missing.Layout(fields));
    EXPECT_EQ(host::ERROR_ANSWER, missing.Open(dir_.File("missing.txt")));
    ExpectRaised(missing.Raised(), 1101, 0, 1);
  }

  host::Table writer;
  ASSERT_EQ(0, writer.Layout(fields));
  ASSERT_EQ(0, writer.Create(dir_.File("out.txt")));
  ASSERT_EQ(0, writer.Append());
  struct Put {
    const char *what;
    std::uint32_t index;
    host::Value value;
    Raise want;
  } const puts[] = {
      {"tag 5 refused", 0, host::Value::Tagged(5, 0), {1120, 33, 0, 5}},
      {"string into a numeric field", 1, host::Value::String("x"), {1120, 33, 0, 7}},
      {"long too wide", 1, host::Value::Long(12345), {1121, 34, 0, 1}},
      {"float too wide", 1, host::Value::Float(99999.5), {1121, 34, 0, 3}},
      {"into a type not served", 2, host::Value::String("x"), {1120, 33, 0, 7}},
  };
  for (const Put &p : puts) {
    SCOPED_TRACE(p.what);
    writer.area().ClearRaised();
    EXPECT_EQ(host::ERROR_ANSWER, writer.Put(p.index, p.value));
    ExpectRaised(writer.Raised(), {p.want});
  }
  ASSERT_EQ(0, writer.Close());

  host::Table reader;
  ASSERT_EQ(0, reader.Layout(fields));
  ASSERT_EQ(0, reader.Open(existing));
  host::Value v;
  EXPECT_EQ(host::ERROR_ANSWER, reader.Get(2, v));
  ExpectRaised(reader.Raised(), 1120, 33, 0);
  ASSERT_EQ(0, reader.Close());

  host::Table creator;
  ASSERT_EQ(0, creator.Layout(fields));
  EXPECT_EQ(host::ERROR_ANSWER, creator.Create(dir_.File("no-such-dir/out.txt")));
  ExpectRaised(creator.Raised(), 1104, 0, 1);
}

}  // namespace
