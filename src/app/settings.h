// The application's only settings: the credit and the product page that the
// information dialog shows. The page address must be non-empty (the link
// search would otherwise never advance) and is opened without a shell.
#pragma once

#include <string_view>

namespace vyn::app {

inline constexpr std::string_view MAKER_NAME = "VYN Archiver Project";
inline constexpr std::string_view PRODUCT_PAGE_URL = "https://vyn-archiver.example.org/";

static_assert(!PRODUCT_PAGE_URL.empty());

}  // namespace vyn::app
