# The proxy check's service routines.
if(NOT WIN32)
  # Over systemd: a systemctl of the test's own (a script run as a process) keeps the unit's state.
  vantrel_add_test(wizard_service_manager_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_manager_test.cpp ${CMAKE_CURRENT_LIST_DIR}/SystemctlStandIn.cpp
    LIBS orvane_engine kkt_emulator_test_support
    LABEL process)
else()
  # The routines over the system's service control manager.
  vantrel_add_test(wizard_service_manager_win32_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_manager_win32_test.cpp
    LIBS orvane_engine)
  # The same routines asked about ferrolink by scripts/test-windows.sh.
  add_executable(service_check ${CMAKE_CURRENT_LIST_DIR}/ServiceCheckTool.cpp)
  target_link_libraries(service_check PRIVATE orvane_engine)
endif()
