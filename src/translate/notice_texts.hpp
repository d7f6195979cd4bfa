// The texts and colour slots of the notices and log entries that
// translation writes, in code page 437 (0x82 é). Adjacent literals split a
// hex escape from a following letter that would otherwise be read as one
// more hex digit.
#pragma once

#include <string_view>

namespace vel2lis::text {

// Colour slots of the console that translation selects.
inline constexpr int slotBookmark = 1;
inline constexpr int slotUnsupported = 2;
inline constexpr int slotError = 3;

inline constexpr std::string_view bookmarkNotice = "Des marque-pages ont \x82t\x82 supprim\x82s.";
inline constexpr std::string_view hyperlinkNotice = "Les liens hypertextes (#L) ne sont pas support\x82s.";
inline constexpr std::string_view hyperlinkRemoved = "Lien hypertexte supprim\x82: ";
inline constexpr std::string_view layoutNotice =
    "Marges et autres alignements incompatibles. Consultez la doc de Lisorama";
inline constexpr std::string_view layoutRemoved = "Code d'alignement ou de marge supprim\x82: ";
inline constexpr std::string_view unknownCodeStart = "Code de format ";
inline constexpr std::string_view unknownCodeEnd = " non-reconnu!";

}  // namespace vel2lis::text
