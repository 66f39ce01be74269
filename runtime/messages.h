// The numbered message texts of the run-time. A number with a high byte of
// 0 is run-time error n, and so is 0x1000 + n: their texts come from the
// error table. 0x8000 on are the console run-time's own texts, 0x9000 on
// internal fatal conditions, 0x9800 on start-up failures and 0x9A00 on
// faults of the lower layers.
#pragma once

#include <cstdint>
#include <string_view>

namespace quilby {

namespace message {
inline constexpr std::uint16_t redo_from_start = 0x8001;
inline constexpr std::uint16_t closing_prompt = 0x8007;
inline constexpr std::uint16_t in = 0x8008;
inline constexpr std::uint16_t of = 0x8009;
inline constexpr std::uint16_t line = 0x800A;
inline constexpr std::uint16_t module = 0x800B;
inline constexpr std::uint16_t at_address = 0x800C;
inline constexpr std::uint16_t break_text = 0x800D;
inline constexpr std::uint16_t runtime_error = 0x800E;
inline constexpr std::uint16_t internal_first = 0x9000;
inline constexpr std::uint16_t no_line_number = 0x9400;
inline constexpr std::uint16_t startup_first = 0x9800;
inline constexpr std::uint16_t requires_newer_system = 0x9800;
inline constexpr std::uint16_t initialization_failed = 0x9801;
inline constexpr std::uint16_t out_of_memory = 0x9802;
inline constexpr std::uint16_t lower_layer_first = 0x9A00;
}  // namespace message

// The text of a message or error number; "Unprintable error" for a number
// without one.
std::string_view message_text(std::uint16_t number);

}  // namespace quilby
