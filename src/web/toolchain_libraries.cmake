# fmt and GoogleTest for the WebAssembly build. Emscripten's toolchain searches only its
# own system root, and /usr/include cannot join the include path (the C library's
# headers there are the host's), so fmt's folder alone is linked into the build tree and
# used header-only; GoogleTest is built from Debian's sources in /usr/src/googletest.
set(CORVALE_FMT_HEADERS /usr/include/fmt CACHE PATH "fmt's headers (libfmt-dev)")
if(NOT EXISTS ${CORVALE_FMT_HEADERS}/format.h)
  message(FATAL_ERROR "fmt's headers are not at ${CORVALE_FMT_HEADERS} (install libfmt-dev)")
endif()
set(fmt_include ${CMAKE_BINARY_DIR}/fmt-include)
file(MAKE_DIRECTORY ${fmt_include})
file(CREATE_LINK ${CORVALE_FMT_HEADERS} ${fmt_include}/fmt SYMBOLIC)
add_library(corvale_fmt_header_only INTERFACE)
target_include_directories(corvale_fmt_header_only SYSTEM INTERFACE ${fmt_include})
target_compile_definitions(corvale_fmt_header_only INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS corvale_fmt_header_only)

# The file layer and the database file reader report input/output errors as exceptions,
# which emscripten leaves uncaught unless asked.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

if(CORVALE_BUILD_TESTS)
  set(CORVALE_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest's sources (googletest)")
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # It names its targets GTest::gtest, GTest::gtest_main and GTest::gmock itself.
  add_subdirectory(${CORVALE_GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
