#pragma once
// Build-time facts about this release: its version, the page server's port, and where the
// product lives (site, repository, support address).
namespace quillet::version {

inline constexpr const char* APP_VERSION = "1.3.0";
inline constexpr const char* APP_NAME = "Quillet";
// The application id: the menu entry's and the icon's name.
inline constexpr const char* APP_ID = "io.github.quillet.Quillet";
inline constexpr int HTTP_PORT = 38741;

// The product site's base address (its www host) and its bare and downloads hosts.
inline constexpr const char* SITE = "https://www.quillet.app";
inline constexpr const char* SITE_HOSTS[] = {"www.quillet.app", "quillet.app", "downloads.quillet.app"};
// The product's repository on the release host.
inline constexpr const char* GITHUB_OWNER = "quillet-app";
inline constexpr const char* GITHUB_REPO = "quillet";
inline constexpr const char* SUPPORT_EMAIL = "support@quillet.app";

}  // namespace quillet::version
