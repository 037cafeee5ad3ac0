# Tests of the ferrolink settings group.
vantrel_add_test(settings_inifile_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_inifile_test.cpp LIBS ferrolink_core)
if(NOT WIN32)
  vantrel_add_test(settings_params_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_params_test.cpp LIBS ferrolink_core
    LABEL root)
endif()
vantrel_add_test(settings_random_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_random_test.cpp LIBS ferrolink_core)
