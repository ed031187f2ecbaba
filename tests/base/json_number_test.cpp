/*
 * Checks the text form of doubles and of whole JSON documents. Fixed cases pin the exact spelling,
 * random values show that no precision is lost, and a mixed document shows dumpJson() using the
 * same real form.
 */
#include "base/json_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

// Plain digits run from 0.000001 up to below 1e21, with ".0" added to whole values; outside that
// range an exponent is used, as in 1e-7 and 1e+21.
TEST(FormatReal, TextForms) {
  const struct {
    double value;
    const char *text;
  } cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {363.0, "363.0"},
      {100.0, "100.0"},
      {1.6, "1.6"},
      {12.34, "12.34"},
      {-2.5, "-2.5"},
      {0.00001, "0.00001"},
      {0.000001, "0.000001"},
      {80.0 / 3.0, "26.666666666666668"},
      {0.1 + 0.2, "0.30000000000000004"},
      {4278190080.0, "4278190080.0"},
      {1e20, "100000000000000000000.0"},
      {123456789012.5, "123456789012.5"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {1.5e-7, "1.5e-7"},
      {-1e-7, "-1e-7"},
      {9.99e-7, "9.99e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto &c : cases) EXPECT_EQ(formatReal(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(FormatReal, ReadsBackToTheSameDouble) {
  // The fixed seed repeats the same values on each run, so a failure can be reproduced.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mant(-10.0, 10.0);
  std::uniform_int_distribution<int> exp(-30, 30);
  for (int i = 0; i < 20000; ++i) {
    const double v = mant(rng) * std::pow(10.0, exp(rng));
    const std::string s = jsonnumber::formatRealStd(v);
    EXPECT_EQ(std::strtod(s.c_str(), nullptr), v) << s;
    // Always recognisably a real.
    EXPECT_NE(s.find_first_of(".e"), std::string::npos) << s;
  }
}

TEST(DumpJson, KeepsKeyOrderIntegersStringsAndWritesRealsInTheirForm) {
  using nlohmann::ordered_json;
  ordered_json j = ordered_json::object();
  j["z"] = 1;
  j["b"] = 1.0;
  j["a"] = ordered_json::array({0.00001, "x\"y\n", 1e21, -0.0});
  j["t"] = true;
  j["n"] = nullptr;
  // formatReal() spells this "NaN", but JSON has no such number, so dumpJson() writes null.
  j["nan"] = std::numeric_limits<double>::quiet_NaN();
  j["o"] = ordered_json::object();
  // Above the signed 32-bit maximum, it must stay positive and gain no ".0".
  j["u"] = 4278190080u;
  j["中"] = "文";
  EXPECT_EQ(jsonnumber::dumpJson(j),
            "{\"z\":1,\"b\":1.0,\"a\":[0.00001,\"x\\\"y\\n\",1e+21,-0.0],\"t\":true,"
            "\"n\":null,\"nan\":null,\"o\":{},\"u\":4278190080,\"中\":\"文\"}");
  // What nlohmann reads back is the same value.
  EXPECT_EQ(ordered_json::parse(jsonnumber::dumpJson(j)).dump(), j.dump());
}
