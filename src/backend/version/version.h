#pragma once
// Build-time facts about this release.
namespace quillet::version {

inline constexpr const char* APP_VERSION = "1.3.0";
inline constexpr const char* APP_NAME = "Quillet";
inline constexpr int HTTP_PORT = 38741;

}  // namespace quillet::version
