# Tests of the binary stream, the small helpers, the event bus and the named logger.
vantrel_add_test(core_binstream_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core_binstream_test.cpp
  LIBS ferrolink_units)
vantrel_add_test(core_utils_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core_utils_test.cpp
  LIBS ferrolink_units)
vantrel_add_test(core_eventbus_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core_eventbus_test.cpp
  LIBS ferrolink_core)
if(NOT WIN32)
  vantrel_add_test(core_logger_test
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core_logger_test.cpp
    LIBS ferrolink_core)
endif()
