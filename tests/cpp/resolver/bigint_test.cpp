/*
 * Pins the text-level big-integer helpers: rewriting based and leading-zero literals as decimal,
 * giving one decimal spelling per value, spelling integral doubles exactly, and testing
 * divisibility of integers of any size given as text. Every helper reads literal text with an
 * optional sign and underscores, so the cases mix signs, separators, prefixes and lengths well
 * past 64 bits.
 */
#include <gtest/gtest.h>

#include "resolver/bigint.hpp"

namespace ostrel {
namespace {

TEST(NormalizeBigintText, ConvertsBasedLiteralsToDecimal) {
    // Worked values: "-0x1F" is -(1*16+15) = -31; "0b" with 70 ones is 2^70-1; a bare leading zero
    // reads as octal, so "0777" is 7*64+7*8+7 = 511; a prefix with no digits gives "0".
    const std::pair<std::string, const char*> cases[] = {
        {"0x8000000000000000", "9223372036854775808"},
        {"-0x1F", "-31"},
        {"+0X1f", "31"},
        {"0b" + std::string(70, '1'), "1180591620717411303423"},
        {"0b1" + std::string(100, '0'), "1267650600228229401496703205376"},
        {"0o1" + std::string(30, '0'), "1237940039285380274899124224"},
        {"0x1" + std::string(40, '0'), "1461501637330902918203684832716283019655932542976"},
        {"0x" + std::string(32, 'F'), "340282366920938463463374607431768211455"},
        {"0x1_0000_0000_0000_0000", "18446744073709551616"},
        {"0777", "511"},
        {"-0_777", "-511"},
        {"0123456701234567012345670", "770996035962450594744"},
        {"0x", "0"},
        {"09", "0"},  // invalid digits count as zero
    };
    for (const auto& [text, expected] : cases) {
        auto decimal = normalize_bigint_text(text);
        // Every literal that is rewritten yields a value, and its text reports owned rather than
        // viewing the input.
        ASSERT_TRUE(decimal.has_value()) << text;
        EXPECT_EQ(decimal->view(), expected) << text;
        EXPECT_TRUE(decimal->owned());
    }
}

TEST(NormalizeBigintText, LeavesDecimalAndMalformedTextAlone) {
    // No value comes back for text that is already decimal, even signed, with underscores or past
    // 64 bits, nor for lone signs or trailing junk such as "01a".
    for (const char* text :
         {"", "+", "-", "0", "7", "123", "+99999999999999999999", "1_000_000_000_000_000_000_000", "01a"}) {
        EXPECT_FALSE(normalize_bigint_text(text).has_value()) << text;
    }
}

TEST(CanonicalBigintDecimal, OneSpellingPerValue) {
    // One spelling per value: the plus sign, underscores and leading zeros are dropped, "-0" and
    // "+0_0" both become "0", and based literals are converted first, so "-0b1_1" is -3.
    const std::pair<const char*, const char*> cases[] = {
        {"99999999999999999999", "99999999999999999999"},
        {"+99999999999999999999", "99999999999999999999"},
        {"-99999999999999999999", "-99999999999999999999"},
        {"1_000_000_000_000_000_000_000", "1000000000000000000000"},
        {"+1_000_000_000_000_000_000_000", "1000000000000000000000"},
        {"-00012", "-12"},
        {"-0", "0"},
        {"+0_0", "0"},
        {"0x8000000000000000", "9223372036854775808"},
        {"-0b1_1", "-3"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(canonical_bigint_decimal(text), expected) << text;
}

TEST(IntegralFloatDecimal, ExactIntegerOfIntegralFloats) {
    EXPECT_EQ(integral_float_decimal(1e20), "100000000000000000000");
    EXPECT_EQ(integral_float_decimal(-1e20), "-100000000000000000000");
    // 9223372036854775808.0 is 2^63, exact as a double yet one past the largest int64, so the
    // spelling cannot come from an int64 conversion.
    EXPECT_EQ(integral_float_decimal(9223372036854775808.0), "9223372036854775808");
    EXPECT_EQ(integral_float_decimal(-9223372036854775808.0), "-9223372036854775808");
    EXPECT_EQ(integral_float_decimal(123.0), "123");
    EXPECT_EQ(integral_float_decimal(-0.0), "0");
    // The largest finite double, written out to its last digit.
    EXPECT_EQ(integral_float_decimal(1.7976931348623157e308),
              "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
              "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
              "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
              "168738177180919299881250404026184124858368");
    // A fraction, infinity (1e300 * 1e300 overflows) and NaN are not integers, so each gives
    // nullopt.
    EXPECT_EQ(integral_float_decimal(1.5), std::nullopt);
    EXPECT_EQ(integral_float_decimal(1e300 * 1e300), std::nullopt);
    EXPECT_EQ(integral_float_decimal(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

TEST(BigintTextDivisible, ExactAtAnySize) {
    // 10^60, far beyond 64 bits, so divisibility must be decided on the text.
    const std::string ten_60 = "1" + std::string(60, '0');
    EXPECT_TRUE(bigint_text_divisible(ten_60, "1_000_000_000_000_000_000_000"));
    EXPECT_FALSE(bigint_text_divisible(ten_60, "3"));
    // Sign and base do not matter: 10^60 = 2^60 * 5^60 is a multiple of 0x10 = 16.
    EXPECT_TRUE(bigint_text_divisible("-" + ten_60, "+0x10"));
    EXPECT_TRUE(bigint_text_divisible("0o777", "0b111"));  // 511 = 7 * 73
    EXPECT_FALSE(bigint_text_divisible("0o777", "5"));
    // Zero is a multiple of any number, however large.
    EXPECT_TRUE(bigint_text_divisible("0", ten_60));
    // Only zero is a multiple of zero.
    EXPECT_TRUE(bigint_text_divisible("0", "0"));
    EXPECT_FALSE(bigint_text_divisible(ten_60, "0"));
}

}  // namespace
}  // namespace ostrel
