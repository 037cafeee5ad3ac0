# Tests of the ferrolink socks group: the relay server and its units.

vantrel_add_test(socks_negotiation_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/socks_negotiation_test.cpp
  LIBS ferrolink_socks)
vantrel_add_test(socks_admission_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/socks_admission_test.cpp
  LIBS ferrolink_socks)
vantrel_add_test(socks_resolver_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/socks_resolver_test.cpp
  LIBS ferrolink_socks)
if(WIN32)
  return()
endif()

add_library(socks_fixture STATIC ${CMAKE_CURRENT_SOURCE_DIR}/socks_fixture.cpp)
target_link_libraries(socks_fixture PUBLIC ferrolink_socks test_support GTest::gtest)

vantrel_add_test(socks_server_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/socks_server_test.cpp
  LIBS socks_fixture ferrolink_socks)
vantrel_add_test(socks_isolated_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/socks_isolated_test.cpp
  LIBS socks_fixture ferrolink_socks
  LABEL root)
vantrel_add_test(socks_limits_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/socks_limits_test.cpp
  LIBS socks_fixture ferrolink_socks)
vantrel_add_test(socks_write_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/socks_write_test.cpp
  LIBS socks_fixture ferrolink_socks)
vantrel_add_test(socks_socket_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/socks_socket_test.cpp
  LIBS socks_fixture ferrolink_socks)
