# The proxy check's service routines. On Linux they are tested through the windows' proxy check
# page with a systemctl of the test's own (tests/wizard/qt).
if(WIN32)
  # The routines over the system's service control manager.
  vantrel_add_test(wizard_service_manager_win32_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_manager_win32_test.cpp
    LIBS orvane_engine)
  # The same routines asked about ferrolink by scripts/test-windows.sh.
  add_executable(service_check ${CMAKE_CURRENT_LIST_DIR}/ServiceCheckTool.cpp)
  target_link_libraries(service_check PRIVATE orvane_engine)
endif()
