// How a check records that it refuses its input: the check, and a detail line formatted
// from the values it saw. The opening's checks fill an OpenReport with it, the database
// file reader its DatabaseFileReport: any report with `refusedBy` and `detail`.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <utility>

#include "lifecycle/open_report.h"

namespace corvale {

// Notes in `report` that `check` refused the input, with the detail line formatted from
// `values`; returns false, so that a check can end with `return Refuse(...)`.
template <typename Report, typename Check, typename... Values>
bool Refuse(Report& report, Check check, fmt::format_string<Values...> detail, Values&&... values) {
  report.refusedBy = check;
  report.detail = fmt::format(detail, std::forward<Values>(values)...);
  return false;
}

// A value shown in hexadecimal in a detail line: "0x12" for 8 bits, "0x1234" for 16 (the
// low 8 or 16 bits of the value), "0x12345678" for 32.
struct Hex8 {
  std::uint32_t value;
};
struct Hex16 {
  std::uint32_t value;
};
struct Hex32 {
  std::uint32_t value;
};

}  // namespace corvale

template <>
struct fmt::formatter<corvale::Hex8> : fmt::formatter<std::uint32_t> {
  auto format(corvale::Hex8 hex, format_context& context) const {
    return fmt::format_to(context.out(), "0x{:02X}", hex.value & 0xFFu);
  }
};
template <>
struct fmt::formatter<corvale::Hex16> : fmt::formatter<std::uint32_t> {
  auto format(corvale::Hex16 hex, format_context& context) const {
    return fmt::format_to(context.out(), "0x{:04X}", hex.value & 0xFFFFu);
  }
};
template <>
struct fmt::formatter<corvale::Hex32> : fmt::formatter<std::uint32_t> {
  auto format(corvale::Hex32 hex, format_context& context) const {
    return fmt::format_to(context.out(), "0x{:08X}", hex.value);
  }
};
