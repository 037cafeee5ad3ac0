# The libraries of the Windows build, taken from the same Debian packages as the Linux build:
# header-only ones from /usr/include (one folder of links per library, so that the cross compiler
# never sees glibc's headers), GoogleTest built from Debian's sources.

set(VANTREL_DEBIAN_HEADERS ${CMAKE_BINARY_DIR}/debian-headers)
file(MAKE_DIRECTORY ${VANTREL_DEBIAN_HEADERS})

# vantrel_debian_headers(<entry>...): links /usr/include/<entry> into the folder above.
function(vantrel_debian_headers)
  foreach(entry IN LISTS ARGN)
    if(NOT EXISTS /usr/include/${entry})
      message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/install-deps.sh")
    endif()
    file(CREATE_LINK /usr/include/${entry} ${VANTREL_DEBIAN_HEADERS}/${entry} SYMBOLIC)
  endforeach()
endfunction()

vantrel_debian_headers(fmt asio asio.hpp)

# {fmt} in its header-only mode: Debian ships no Windows library of it.
add_library(fmt_header_only INTERFACE)
target_include_directories(fmt_header_only SYSTEM INTERFACE ${VANTREL_DEBIAN_HEADERS})
target_compile_definitions(fmt_header_only INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS fmt_header_only)

# Windows 7 and later: what asio needs to know, and the smaller windows.h.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)

if(VANTREL_TESTS)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Defines GTest::gtest, GTest::gmock and GTest::gtest_main as find_package(GTest) does.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
