# The install tree (`cmake --install` into a temporary prefix, the program run from there), and
# the checkers of the menu entry, the metadata and the Debian package.
target_compile_definitions(quillet_install_tests PRIVATE
  CMAKE_COMMAND="${CMAKE_COMMAND}" QUILLET_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(quillet_install_tests quillet_install_data)

# The checkers come with scripts/install-deps.sh --test; a missing one fails its test.
add_test(NAME desktop_entry_valid
  COMMAND desktop-file-validate ${PROJECT_SOURCE_DIR}/data/${QUILLET_APP_ID}.desktop)
add_test(NAME metainfo_valid
  COMMAND appstreamcli validate --no-net ${PROJECT_SOURCE_DIR}/data/${QUILLET_APP_ID}.metainfo.xml)
add_test(NAME package_lintian
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/package_lintian.sh ${CMAKE_BINARY_DIR})
set_tests_properties(desktop_entry_valid metainfo_valid PROPERTIES LABELS install)
set_tests_properties(package_lintian PROPERTIES LABELS install TIMEOUT 900)

# Where the window is a module of its own, the install tree must carry it in lib/quillet.
if(TARGET quillet_window)
  target_compile_definitions(quillet_install_tests PRIVATE
    QUILLET_WINDOW_MODULE="$<TARGET_FILE_NAME:quillet_window>")
  add_dependencies(quillet_install_tests quillet_window)
endif()
