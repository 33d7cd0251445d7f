# The Debian package: `cpack -G DEB` in the build folder writes quillet_<version>_<arch>.deb
# (Debian's own file naming, which the update check looks for) holding what `cmake --install`
# lays out under /usr. Its library dependencies come from dpkg-shlibdeps, so they name the
# runtime packages the program links against, never the -dev ones.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quillet developers")
set(CPACK_PACKAGE_CONTACT "The Quillet developers <quillet@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "study planner that schedules your reviews")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/${QUILLET_REPOSITORY_OWNER}/${QUILLET_REPOSITORY_NAME}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Only the program's own install rules: no test or benchmark leftovers.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-utils opens links and folders in the user's programs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# The long description; CPack puts the summary above it and indents each line in the control
# file, where a lone "." stands for an empty line.
set(CPACK_PACKAGE_DESCRIPTION
"Quillet plans review sessions for the topics you study. Each topic is
reviewed when its predicted recall, from the FSRS-4.5 memory model, falls
to your retention target; the next two weeks are levelled so that no day
runs far over your daily budget; missed reviews are caught up and exams get
a readiness figure. Days off and study pauses keep the plan off the days
you are away.
.
It is a desktop window over local pages, with a browser mode
(quillet serve) and a command line (quillet call). All data stays in one
SQLite file in the user's folder.")

include(CPack)
