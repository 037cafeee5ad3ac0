# The device search.
vantrel_add_test(wizard_search_types_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_device_types_test.cpp ${CMAKE_CURRENT_LIST_DIR}/serial_port_names_test.cpp
  LIBS orvane_engine)

# The search engines, their aggregator and the search page's engines and list texts.
vantrel_add_test(wizard_search_engines_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_engines_test.cpp
  LIBS orvane_engine)
vantrel_add_test(wizard_search_page_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/search_page_test.cpp
  LIBS orvane_engine)

if(WIN32)
  # Serial port listing over the system's SetupAPI.
  vantrel_add_test(wizard_serial_ports_win32_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/serial_ports_win32_test.cpp
    LIBS orvane_engine setupapi)
else()
  # Serial port listing; emulated registers run as processes.
  vantrel_add_test(wizard_serial_ports_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/serial_ports_test.cpp
    LIBS orvane_engine kkt_emulator_test_support
    LABEL process)

  # The serial probe and the network search against emulated registers run as processes.
  vantrel_add_test(wizard_serial_probe_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/serial_probe_test.cpp
    LIBS orvane_engine kkt_emulator_test_support
    LABEL process)
  vantrel_add_test(wizard_network_search_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/network_search_test.cpp
    LIBS orvane_engine kkt_emulator_test_support
    LABEL process)
endif()
